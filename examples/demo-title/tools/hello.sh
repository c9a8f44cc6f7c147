#!/bin/sh
# Started by the title's RUNEXE: link: says hello in a small window when a dialog tool is
# installed, and on standard error in any case.
text="Hello from a program started by the title."
echo "$text" >&2
if command -v zenity >/dev/null 2>&1; then
  exec zenity --info --title="The Story of Tea" --text="$text"
elif command -v xmessage >/dev/null 2>&1; then
  exec xmessage -center "$text"
fi
