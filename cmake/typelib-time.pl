#!/usr/bin/perl
# typelib-time.pl FILE.tlb EPOCH: widl stamps each type library with the
# time it ran, as the text "Created by WIDL version V at <ctime>" and as a
# 32-bit time value beside it. Both are set to EPOCH (seconds since 1970,
# UTC), so that a library built from the same sources has the same bytes.
# widl must have run with TZ=UTC.
# Only perl-base is needed.
use strict;
use warnings;

# Seconds since 1970 of a UTC date (month 0 to 11).
sub timegm {
  my ($second, $minute, $hour, $day, $month, $year) = @_;
  my @before = (0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334);
  my $leap = ($year % 4 == 0 && $year % 100 != 0) || $year % 400 == 0;
  my $y = $year - 1;
  my $days = 365 * ($year - 1970) + (int($y / 4) - int($y / 100) + int($y / 400)) - 477
             + $before[$month] + ($leap && $month > 1 ? 1 : 0) + $day - 1;
  return (($days * 24 + $hour) * 60 + $minute) * 60 + $second;
}

my ($file, $epoch) = @ARGV;
die "usage: $0 FILE.tlb EPOCH\n" unless defined $epoch && $epoch =~ /^\d+$/;
open(my $in, '<:raw', $file) or die "$file: $!\n";
my $bytes = do { local $/; <$in> };
close($in);

my %month = (Jan => 0, Feb => 1, Mar => 2, Apr => 3, May => 4, Jun => 5,
             Jul => 6, Aug => 7, Sep => 8, Oct => 9, Nov => 10, Dec => 11);
$bytes =~ /(Created by WIDL version [^\n]* at )(\w{3} (\w{3}) ([ \d]\d) (\d\d):(\d\d):(\d\d) (\d{4}))/
  or die "$file: no creation time of widl\n";
my ($prefix, $stamp) = ($1, $2);
my $made = timegm($7, $6, $5, $4, $month{$3}, $8);
my $wanted = scalar gmtime($epoch);    # the form of ctime's
length($wanted) == length($stamp) or die "$file: the time of $epoch does not fit\n";
$bytes =~ s/\Q$prefix$stamp\E/$prefix$wanted/;
# The time value: widl takes it a moment before or after the text.
my $found = 0;
for my $delta (0, -1, 1, -2, 2) {
  my $value = pack('V', $made + $delta);
  my $at = index($bytes, $value);
  if ($at >= 0) {
    substr($bytes, $at, 4) = pack('V', $epoch);
    $found = 1;
    last;
  }
}
die "$file: no creation time value beside the text\n" unless $found;
open(my $out, '>:raw', "$file.tmp") or die "$file.tmp: $!\n";
print $out $bytes;
close($out) or die "$file.tmp: $!\n";
rename("$file.tmp", $file) or die "$file: $!\n";
