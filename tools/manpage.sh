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
  done
  echo ".SH EXIT STATUS"
  printf '%s\n' "$exit_codes" | escape | sed 's/; \([0-9]\) /\n\1 /g' |
    sed 's/^\([0-9]\) \(.*\)$/.TP\n.B \1\n\2/'
  cat <<'EOF'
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
