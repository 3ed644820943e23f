#!/bin/sh
# What one desktop starts from the entry $ENTRY in $WORK/xdg/autostart, run as
# an ordinary user from the home folder: "generator" runs systemd's autostart
# generator and every unit it makes, as the user manager would; "gio" starts
# the entry with GLib. The programs started are left running: the caller
# waits for them all. The status is the consumer's own (gio's, or 0).
set -u
case "$1" in
generator)
    find "$WORK/units" -mindepth 1 -delete || exit 2
    (cd / && XDG_CONFIG_DIRS="$WORK/xdg" XDG_CONFIG_HOME="$WORK/none" \
        /usr/lib/systemd/user-generators/systemd-xdg-autostart-generator \
        "$WORK/units" "$WORK/units" "$WORK/units" 2>/dev/null)
    for unit in "$WORK"/units/*.service; do
        [ -e "$unit" ] || continue
        # The unit's quoting is the shell's for what the generator writes; "%%" is a '%'.
        command="$(sed -n 's/^ExecStart=://p' "$unit" | sed 's/%%/%/g')"
        (cd "$HOME" && eval "set -- $command" && exec "$@" < /dev/null > /dev/null 2>&1) &
    done
    ;;
gio)
    cd "$HOME" && exec gio launch "$ENTRY" < /dev/null > /dev/null 2>&1
    ;;
esac
