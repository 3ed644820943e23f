# The one rule for what root may trust on the file system, and root's start,
# for root's shell scripts (the Debian package's maintainer scripts, the
# self-extracting installer's header and its install script, the command on
# the PATH); it is copied into each when the package is built, since some of
# them run before anything is unpacked.
# Root runs programs from such places and believes the files it reads there;
# anywhere else another user could have put their own program in the way.
# The programs' form of the same rule is posix::untrustedByRoot
# (posix/RootTrust.h); the two say the same in the same words.
#
# root_distrust PATH: says on standard output why root must not trust what the
# absolute PATH names, in one line, and fails; succeeds and says nothing when
# it may: every component from "/" down to PATH itself exists, is root's, is
# writable by no group and no other user, and is no symbolic link. It fails
# with status 2 when a component that is there cannot be looked at: whether
# root may trust it is then unknown, and nothing may be concluded from it.
root_distrust() {
    case "$1" in
    /*) ;;
    *) echo "'$1' is not an absolute path"; return 1 ;;
    esac
    case "/$1/" in
    */./* | */../*) echo "$1 is not a plain path (it holds '.' or '..')"; return 1 ;;
    esac
    root_distrust_component / || return
    root_distrust_rest="${1#/}"
    root_distrust_reached=""
    while [ -n "$root_distrust_rest" ]; do
        root_distrust_name="${root_distrust_rest%%/*}"
        root_distrust_rest="${root_distrust_rest#"$root_distrust_name"}"
        root_distrust_rest="${root_distrust_rest#/}"
        [ -n "$root_distrust_name" ] || continue
        root_distrust_reached="$root_distrust_reached/$root_distrust_name"
        root_distrust_component "$root_distrust_reached" || return
    done
}

# Why root must not trust the one entry PATH, or nothing. Its folders above
# are checked first and only root can change them, so no one else can swap
# the entry between this look and the caller's use of it.
root_distrust_component() {
    if ! root_distrust_facts="$(stat -c '%u %a %F' -- "$1" 2>&1)"; then
        echo "$1 cannot be looked at: ${root_distrust_facts##*: }"
        # Only an entry that is not there is a fact.
        { [ -e "$1" ] || [ -L "$1" ]; } && return 2
        return 1
    fi
    # What stat said, or nothing sure when its words are not there.
    case "$root_distrust_facts" in
    [0-9]*" "[0-7]*" "?*) ;;
    *)
        echo "$1 cannot be looked at: stat said \"$root_distrust_facts\""
        return 2
        ;;
    esac
    root_distrust_owner="${root_distrust_facts%% *}"
    root_distrust_facts="${root_distrust_facts#* }"
    if [ "${root_distrust_facts#* }" = "symbolic link" ]; then
        echo "$1 is a symbolic link"
    elif [ "$root_distrust_owner" != 0 ]; then
        echo "$1 is owned by user $root_distrust_owner, not by root"
    elif [ $((0${root_distrust_facts%% *} & 022)) -ne 0 ]; then
        echo "$1 can be written by users other than root"
    else
        return 0
    fi
    return 1
}

# The start of every root script, the programs' being posix::startAsRoot
# (posix/RootStart.h): nothing of the process that started it reaches what
# root runs. A caller (su keeps nearly all of it) can leave signals ignored
# or blocked (an ignored TERM outlives makeself's "kill -15 $$", an ignored
# CHLD fails every wait), limits of its own (an RLIMIT_FSIZE that cuts files
# off), its umask, and variables that the tools act on (TAR_OPTIONS,
# GUESS_MD5_PATH, BASH_ENV, a PATH of its own).
#
# root_start "$0" "$@": for root, before any tool runs; does nothing for
# anyone else. Keeps in the environment only PATH (the system's own
# folders), the locale variables whose values are plain locale names, and
# the variables that root_start_kept names (a list of names, empty unless
# set, root_start_session for a script that runs Uninstall for its caller); sets root's limits and the umask 022; and where anything was dropped
# or a signal is ignored or blocked, runs the script again through /bin/sh
# with every signal at its default and an empty mask, so that the shell
# itself starts over from that environment.
root_start_path=/usr/sbin:/usr/bin:/sbin:/bin
# What Uninstall judges itself of the session it is run in (see its manual
# page): a script that runs it for the calling user keeps these.
root_start_session="HOME XDG_CONFIG_HOME SUDO_UID DISPLAY WAYLAND_DISPLAY XAUTHORITY
    XDG_RUNTIME_DIR DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS GDK_SCALE GDK_DPI_SCALE"
root_start_locales="LANG LANGUAGE LC_ALL LC_CTYPE LC_NUMERIC LC_TIME LC_COLLATE LC_MONETARY
    LC_MESSAGES LC_PAPER LC_NAME LC_ADDRESS LC_TELEPHONE LC_MEASUREMENT LC_IDENTIFICATION"
# The same as posix::rootLimits, as prlimit names them (sizes in bytes).
root_start_limits="--cpu=unlimited:unlimited --fsize=unlimited:unlimited
    --data=unlimited:unlimited --stack=8388608:unlimited --core=0:unlimited
    --rss=unlimited:unlimited --nproc=unlimited:unlimited --nofile=1024:4096
    --memlock=8388608:8388608 --as=unlimited:unlimited --locks=unlimited:unlimited
    --sigpending=unlimited:unlimited --msgqueue=819200:819200 --nice=0:0 --rtprio=0:0
    --rttime=unlimited:unlimited"

root_start() {
    [ "$(root_start_user)" = 0 ] || return 0
    root_start_again=""
    root_start_drop_variables
    [ "${PATH-}" = "$root_start_path" ] ||
        root_start_again="${root_start_again:-a PATH other than $root_start_path}"
    PATH="$root_start_path"
    export PATH
    umask 022
    root_start_set_limits
    root_start_signals_clean ||
        root_start_again="${root_start_again:-a signal ignored or blocked, or no /proc/$$/status}"
    if [ -n "${ROOT_STARTED_CLEAN-}" ]; then
        unset ROOT_STARTED_CLEAN
        [ -n "$root_start_again" ] || return 0
        echo "zorvane-vyx-drivers: $1 could not start clean as root ($root_start_again);" \
            "nothing was done." >&2
        exit 1
    fi
    [ -n "$root_start_again" ] || return 0
    ROOT_STARTED_CLEAN=1
    PERL_BADLANG=0
    export ROOT_STARTED_CLEAN PERL_BADLANG
    exec env --default-signal perl -e '
        use POSIX ();
        delete $ENV{PERL_BADLANG};
        POSIX::sigprocmask(POSIX::SIG_SETMASK(), POSIX::SigSet->new()) or die "sigprocmask: $!\n";
        exec { $ARGV[0] } @ARGV or die "$ARGV[0]: $!\n";' /bin/sh "$@"
}

# Unsets every exported variable but PATH, the shell's own PWD and OLDPWD,
# the plain locale values and root_start_kept's; root_start_again names the
# first it unsets.
root_start_drop_variables() {
    while IFS= read -r root_start_line; do
        case "$root_start_line" in
        "export "*) ;;
        *) continue ;; # a later line of a value that holds a newline
        esac
        root_start_name="${root_start_line#export }"
        root_start_name="${root_start_name%%=*}"
        case "$root_start_name" in
        "" | [0-9]* | *[!A-Za-z0-9_]*) continue ;;
        PATH | PWD | OLDPWD | ROOT_STARTED_CLEAN) continue ;;
        esac
        if root_start_listed "$root_start_name" $root_start_locales; then
            eval "root_start_value=\${$root_start_name-}"
            ! root_start_plain "$root_start_value" || continue
        elif root_start_listed "$root_start_name" ${root_start_kept-}; then
            continue
        fi
        unset "$root_start_name"
        root_start_again="${root_start_again:-the variable $root_start_name}"
    done <<ROOT_START_EXPORTS
$(export -p)
ROOT_START_EXPORTS
}

# root_start_listed NAME WORD...: whether NAME is one of the words.
root_start_listed() {
    root_start_wanted="$1"
    shift
    for root_start_word; do
        [ "$root_start_word" != "$root_start_wanted" ] || return 0
    done
    return 1
}

# A locale name or a list of them ("de_DE.UTF-8", "de:en"); a value with a
# '/' would make the C library load locale data from that path.
root_start_plain() {
    case "$1" in
    "" | *[!A-Za-z0-9_.@:-]*) return 1 ;;
    esac
    [ ${#1} -le 128 ]
}

# The effective user of this shell, as the kernel shows it, before the
# caller's PATH is gone.
root_start_user() {
    if [ -r /proc/$$/status ]; then
        while read -r root_start_key root_start_real root_start_effective root_start_rest; do
            [ "$root_start_key" != Uid: ] || {
                echo "$root_start_effective"
                return 0
            }
        done </proc/$$/status
    fi
    (
        PATH="$root_start_path"
        id -u
    )
}

# Root's limits on this shell (PATH is root's by now); one that the system does not let root raise
# (inside a user namespace, say) is taken as high as its hard limit allows.
root_start_set_limits() {
    ! prlimit --pid $$ $root_start_limits 2>/dev/null || return 0
    for root_start_limit in $root_start_limits; do
        prlimit --pid $$ "$root_start_limit" 2>/dev/null ||
            root_start_raise_soft "${root_start_limit%%=*}" "${root_start_limit#*=}"
    done
}

# root_start_raise_soft --NAME SOFT:HARD: the soft limit SOFT where the hard
# limit allows it, else the hard limit.
root_start_raise_soft() {
    prlimit --pid $$ "$1=${2%%:*}:" 2>/dev/null ||
        prlimit --pid $$ "$1=$(prlimit --pid $$ "$1" --output HARD --noheadings --raw):" \
            2>/dev/null || :
}

# Whether no signal is ignored or blocked in this shell, as the kernel shows,
# but the C library's own two (32 and 33), which it sets itself where it uses
# them and lets no program change.
root_start_signals_clean() {
    [ -r /proc/$$/status ] || return 1
    root_start_seen=""
    while read -r root_start_key root_start_mask; do
        case "$root_start_key" in
        SigBlk: | SigIgn:)
            case "$root_start_mask" in
            "" | *[!0-9a-f]*) return 1 ;;
            esac
            [ $((0x$root_start_mask & ~0x180000000)) -eq 0 ] || return 1
            root_start_seen="$root_start_seen+"
            ;;
        esac
    done </proc/$$/status
    [ "$root_start_seen" = "++" ]
}
