#!/bin/sh
# tools/manpage.sh TOOL OUTPUT: writes the manual page quorxml(1) from the
# built tool's own help: its description and options, every command's usage,
# description, arguments and options (from `quorxml COMMAND --help`), and
# the exit codes it states. Only the examples are written here. The build
# runs it (target quorxml_manpage), so the page cannot drift from the tool.
set -eu
tool=$1
output=$2
version=$("$tool" --version | sed 's/^quorxml //')

# The help is plain text; in roff a backslash is \e, a minus in an option
# name \-, and a line may not start with a dot or an apostrophe.
escape() { sed -e 's/\\/\\e/g' -e "s/^\\([.']\\)/\\\\\\&\\1/"; }

# items SECTION: the "  NAME   text" lines of one section of a help text (a
# text that does not fit goes on a line of its own, indented further) as
# .TP entries, escaped; the option -h,--help of every command is left out.
items() {
  awk -v section="$1" -v quote="'" '
    function esc(s) { gsub(/\\/, "\\e", s); if (substr(s, 1, 1) == "." || substr(s, 1, 1) == quote) s = "\\&" s; return s }
    /^[^ ].*:$/ { inside = ($0 == section ":"); next }
    /^$/ { inside = 0 }
    !inside { next }
    /^                              / { sub(/^ +/, ""); if (!skip) print esc($0); next }
    {
      sub(/^  /, "")
      split($0, parts, /  +/)
      name = parts[1]; text = substr($0, length(name) + 1); sub(/^ +/, "", text)
      skip = (name == "-h,--help")
      if (skip) next
      name = esc(name); gsub(/-/, "\\-", name)
      print ".TP"; print "\\fB" name "\\fR"
      if (text != "") print esc(text)
    }'
}

# usage COMMAND: its usage line, in bold.
usage() {
  "$tool" "$1" --help | sed -n 's/^Usage: //p' | escape | sed 's/-/\\-/g'
}

help=$("$tool" --help)
commands=$(printf '%s\n' "$help" | awk '/^Subcommands:$/ { on = 1; next } /^$/ { on = 0 } on { print $1 }')
summary=$(printf '%s\n' "$help" | sed -n 1p)
exit_codes=$(printf '%s\n' "$help" | sed -n '/^Exit codes:/,$p' | sed -e 's/^Exit codes: //' \
  -e "s/ Run 'quorxml COMMAND --help'.*//" | tr '\n' ' ' | sed 's/ *$//')

{
  echo ".TH QUORXML 1 \"\" \"quorxml $version\" \"User Commands\""
  echo ".SH NAME"
  printf 'quorxml \\- %s\n' "$(printf '%s' "$summary" | sed 's/^Looks/looks/; s/\.$//' | escape)"
  echo ".SH SYNOPSIS"
  for command in $commands; do
    echo ".br"
    usage "$command" | sed 's/^quorxml /\\fBquorxml\\fR /'
  done
  echo ".br"
  printf '%s\n' '\fBquorxml\fR \-\-help | \-\-version'
  echo ".SH DESCRIPTION"
  printf '%s\n' "$summary" | escape
  echo "Every command but diff reads one text (diff reads two), from FILE or from standard input when FILE is"
  echo ".B \\-"
  echo "or left out, and has its own"
  echo ".BR \\-\\-help ."
  echo ".SH OPTIONS"
  printf '%s\n' '.TP' '\fB\-h\fR, \fB\-\-help\fR' 'print the commands and exit; after a command, print its arguments and options and exit'
  printf '%s\n' "$help" | items Options
  echo ".SH COMMANDS"
  for command in $commands; do
    sub=$("$tool" "$command" --help)
    echo ".SS $command"
    usage "$command" | sed 's/^/.B /'
    echo ".PP"
    printf '%s\n' "$sub" | sed -n 1p | escape
    printf '%s\n' "$sub" | items Positionals
    printf '%s\n' "$sub" | items Options
    status=$(printf '%s\n' "$sub" | sed -n 's/^Exit status: /Exit status: /p' | escape)
    [ -z "$status" ] || printf '.PP\n%s\n' "$status"
  done
  echo ".SH EXIT STATUS"
  printf '%s\n' "$exit_codes" | escape | sed 's/; \([0-9]\) /\n\1 /g' |
    sed 's/^\([0-9]\) \(.*\)$/.TP\n.B \1\n\2/'
  cat <<'EOF'
.SH WRITING BACK
.BR "fmt \-\-in\-place" ,
.BR set ,
.B del
and
.B edit
change a file the same way. Each takes an exclusive lock on the file for the
whole of its reading, changing and writing, so that runs at the same time
never lose one another's change: every run that exits 0 has its change in the
file. A run waits for the lock at most
.B \-\-lock\-timeout
seconds (default 10); one that does not get it says so and exits 1 with the
file unchanged. Holding the lock, it reads the file, makes the new text,
writes it to a new file beside the old one with the old one's owner, group and
permissions, syncs that file, renames it over the old one, syncs the folder,
and then releases the lock: the file is always either the old text or the new
one, also after a crash.
.B edit
holds no lock while the editor runs. Afterwards it takes the lock and reads
the file again; when another hand changed it meanwhile, the edit's changes go
into the new text if the two touch different elements and attributes;
otherwise nothing is written, the edit's JSON is kept and its name printed,
and
.B quorxml edit \-\-apply
.I JSON FILE
writes it later.
.SH ENVIRONMENT
.TP
.B VISUAL, EDITOR
the editor of
.BR edit ,
run through /bin/sh (Windows: cmd /c), so it may carry options; VISUAL first,
then EDITOR, then vi (Windows: notepad).
.TP
.B TMPDIR
the folder of
.BR edit 's
JSON file (default /tmp; Windows: the folder GetTempPath gives, from TMP or TEMP).
.TP
.B NO_COLOR
when set to anything but the empty string,
.B show
uses no colours; nor does it with TERM=dumb or when standard output is not a terminal.
.SH FILES
.TP
.I .NAME.quorxml\-XXXXXX
beside a file NAME that is written back: the new text until it is renamed over
NAME; removed when writing fails or the run is interrupted.
.TP
.I NAME
itself carries the lock on POSIX systems (flock on the file). On Windows the
lock is a hidden file
.I .NAME.quorxml\-lock
beside it, locked with LockFileEx and removed by the last run that had it open.
.TP
.I $TMPDIR/quorxml\-edit\-XXXXXX.json
the JSON that
.B edit
opens in the editor, readable by the user alone; removed afterwards, unless
the edit could not be stored: then it is kept and named.
.SH EXAMPLES
.TP
.B quorxml show drawing.qxml
the tree of a stored text, one element a line
.TP
.B quorxml check \-\-strict saved.qxml
checks a text and fails on any warning
.TP
.B quorxml fmt \-i saved.qxml
rewrites a text in canonical form, in place
.TP
.B quorxml get settings.qxml Window/Size@width
prints one attribute value
.TP
.B quorxml set \-\-create settings.qxml Window/Size@width 800
sets one attribute, adding the elements on the way
.TP
.B quorxml diff old.qxml new.qxml
lists what changed between two texts
.TP
.B quorxml to\-json \-\-pretty saved.qxml
the tree as JSON
.TP
.B quorxml recover cut.qxml > fixed.qxml
saves what a damaged text holds intact and lists what it dropped
.SH SEE ALSO
The tool's README, with the JSON mapping and every message explained:
.I share/doc/QuorXML/tools/README.md
under the install prefix (the Linux archive), or
.I /usr/share/doc/quorxml/README.md
(the Debian package).
EOF
} >"$output.tmp"
mv "$output.tmp" "$output"
