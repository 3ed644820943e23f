# The one rule for what root may trust on the file system, for root's shell
# scripts (the Debian package's maintainer scripts, the self-extracting
# installer's header and its install script); it is copied into each when the
# package is built, since some of them run before anything is unpacked.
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
