#!/bin/sh
# Mail event for Kandu/2. When the robot has written notices into the
# netmail directory it leaves its mail flag; this script then has the tosser
# export the netmail (so that the mailer sends the notices with its next
# call) and removes the flag. Without a flag it does nothing.
#
# Run it after kandu (the example cron line and systemd service do, from
# /var/fido/kandu/kandu-mailflag.sh), or from an event of your mailer. The
# settings below may also come from the environment.

# The mail flag: the MAILFLAG file of kandu.CFG, in the robot's working
# directory. A new flag is created under the upper-cased name
# ("MAILFLAG kandu.flg" creates KANDU.FLG); a flag that exists already in
# another letter case is kept under its name.
KANDU_FLAG=${KANDU_FLAG:-/var/fido/kandu/KANDU.FLG}

# The tosser's export of new netmail, and the directory it runs in.
# crashmail reads crashmail.prefs of that directory; name another file with
# "crashmail SETTINGS /etc/crashmail/crashmail.prefs SCAN".
KANDU_EXPORT=${KANDU_EXPORT:-crashmail SCAN}
KANDU_EXPORT_DIR=${KANDU_EXPORT_DIR:-/var/fido}

# The export command is split into words at blanks, never expanded as a
# file pattern.
set -f

[ -e "$KANDU_FLAG" ] || exit 0

# The flag goes before the export: a run of the robot during the export
# leaves a new flag, and its notices go out with the next event.
rm -f -- "$KANDU_FLAG" || exit 1

status=0
if cd "$KANDU_EXPORT_DIR"; then
  $KANDU_EXPORT || status=$?
else
  status=1
fi

if [ "$status" -ne 0 ]; then
  # The flag comes back, so that the next event tries again.
  : >"$KANDU_FLAG"
  echo "kandu-mailflag: '$KANDU_EXPORT' in $KANDU_EXPORT_DIR failed (exit code $status)" >&2
  exit "$status"
fi
exit 0
