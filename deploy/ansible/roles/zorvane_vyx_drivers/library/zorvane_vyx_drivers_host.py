#!/usr/bin/python3
# -*- coding: utf-8 -*-
# The role's one look at a host, run as root there: what the host has of
# Zorvane Vyx Drivers, read from dpkg and from the install's own programs
# and manifest, and the steps that are the install's own programs'. Root
# runs a program only from a place that only root can change, with an
# environment of the system's own path and the locale, in a session of its
# own; a fact it cannot read is unknown, and unknown refuses.

DOCUMENTATION = r"""
module: zorvane_vyx_drivers_host
short_description: Looks at Zorvane Vyx Drivers on a host and takes the install's own steps
description:
  - C(step=look) reads what the host has. For C(state=present) it decides what the install
    must do; in check mode it reports that as a diff and changes nothing, otherwise it puts back
    a deleted login item of an install of the same version itself, or makes a working folder
    (mkdtemp, root's, mode 0700) below C(staging) for the package's copy.
    For C(state=absent) it runs the installed Uninstall (C(--dry-run) in check mode).
  - C(step=finish) removes the working folder and looks again once the package was installed:
    a deleted login item is put back, and the host fails while a driver that ran before the look
    still runs (an upgrade that could not stop it).
options:
  state: {type: str, required: true, choices: [present, absent]}
  step: {type: str, default: look, choices: [look, finish]}
  package:
    type: dict
    description: The package as the controller read it, C(method) (deb or run), C(version), C(label).
  staging: {type: path, default: /var/cache}
  allow_downgrade: {type: bool, default: false}
  work: {type: path, description: The working folder that the look made (finish).}
  since: {type: int, description: The look's start, in clock ticks since boot (finish).}
  installed: {type: bool, default: false, description: Whether the package's install ended well (finish).}
  before: {type: dict, description: What the look saw, for the diff (finish).}
"""

import json
import os
import re
import shutil
import stat
import subprocess
import tempfile

from ansible.module_utils.basic import AnsibleModule

FOLDER = "/Applications/Zorvane Vyx Drivers"
INSTALL = FOLDER + "/install"
UNINSTALL = FOLDER + "/Uninstall"
MANIFEST = FOLDER + "/package-manifest.sha256"
PACKAGE = "zorvane-vyx-drivers"
NAME = "Zorvane Vyx Drivers"
WORK_PREFIX = "zorvane-vyx-drivers."
DPKG_QUERY = "/usr/bin/dpkg-query"
PATH = "/usr/sbin:/usr/bin:/sbin:/bin"
LOCALE_VARIABLES = ("LANG", "LANGUAGE", "LC_ALL", "LC_MESSAGES", "LC_CTYPE")
PLAIN_LOCALE = re.compile(r"^[A-Za-z0-9_.@:-]*$")
# install --check: the driver's all-users login item is there, missing, or
# disabled by an administrator (Hidden=true).
ITEM_STATES = {0: "present", 1: "missing", 3: "disabled"}
NOT_DPKGS = ("not-installed", "config-files")


class Refused(Exception):
    """A reason to change nothing and fail the host."""


def distrust(path):
    """The first place from "/" down to `path` that root must not trust, and
    why; none when every place is there, root's, writable by no group or
    other user, and no link (the rule of packaging/root-trust.sh)."""
    names = [name for name in path.split("/") if name]
    if not path.startswith("/") or "." in names or ".." in names:
        return path, "it is not a plain absolute path"
    for depth in range(len(names) + 1):
        place = "/" + "/".join(names[:depth])
        try:
            info = os.lstat(place)
        except OSError as error:
            return place, "it cannot be looked at: " + error.strerror
        if stat.S_ISLNK(info.st_mode):
            return place, "it is a symbolic link"
        if info.st_uid != 0:
            return place, "it is owned by user %d, not by root" % info.st_uid
        if info.st_mode & 0o022:
            return place, "it can be written by users other than root"
    return None


def untrusted_text(found, what):
    place, why = found
    return "%s must be there, root's, writable by no group or other user, and no link (%s): %s" % (
        place,
        why,
        what,
    )


def run(argv):
    """Runs a program of the system's or the install's; its status and what it said."""
    environment = {"PATH": PATH}
    for name in LOCALE_VARIABLES:
        value = os.environ.get(name)
        if value and PLAIN_LOCALE.match(value):
            environment[name] = value
    try:
        done = subprocess.run(
            argv,
            stdin=subprocess.DEVNULL,
            capture_output=True,
            env=environment,
            start_new_session=True,
            check=False,
        )
    except OSError as error:
        return -1, "", "%s cannot be run: %s" % (argv[0], error.strerror)
    return (
        done.returncode,
        done.stdout.decode("utf-8", "replace"),
        done.stderr.decode("utf-8", "replace").strip(),
    )


def started_at(pid):
    """When process `pid` started, in clock ticks since boot; none when it is gone."""
    try:
        with open("/proc/%d/stat" % pid, encoding="ascii", errors="replace") as record:
            fields = record.read().rpartition(")")[2].split()
    except OSError:
        return None
    return int(fields[19])


class Host:
    """What the host has, read once."""

    def __init__(self, module):
        self.module = module
        self.dpkg_state, self.dpkg_version = self.read_dpkg()
        self.dpkg_owns = self.dpkg_state not in NOT_DPKGS
        self.folder_there = os.path.lexists(FOLDER)
        self.install_distrust = distrust(INSTALL) if self.folder_there else None
        self.version = self.read_manifest_version()
        self.item = self.read_item()

    def read_dpkg(self):
        if not os.access(DPKG_QUERY, os.X_OK):
            return "not-installed", ""
        status, said, errors = run([DPKG_QUERY, "--show", "--showformat=${db:Status-Status} ${Version}", PACKAGE])
        # 1: dpkg knows no such package; anything else is no answer.
        if status == 1:
            return "not-installed", ""
        if status != 0:
            raise Refused("cannot tell whether dpkg has the package %s: %s" % (PACKAGE, errors))
        state, _, version = said.strip().partition(" ")
        return state, version

    def read_manifest_version(self):
        """The installed version as the install's manifest names it (its first
        line, "# Zorvane Vyx Drivers 7.0"), as the installer reads it."""
        if not self.folder_there or distrust(MANIFEST):
            return ""
        with open(MANIFEST, encoding="utf-8", errors="replace") as manifest:
            first = manifest.readline().strip()
        prefix = "# " + NAME + " "
        return first[len(prefix):] if first.startswith(prefix) else ""

    def read_item(self):
        if not self.folder_there or self.install_distrust:
            return "unknown"
        return ITEM_STATES.get(run([INSTALL, "--check", "--quiet"])[0], "unknown")

    def why_item_unknown(self):
        if self.install_distrust:
            return untrusted_text(self.install_distrust, "root runs %s from there" % INSTALL)
        return "%s --check tells no state of the driver's all-users login item" % INSTALL

    def package_line(self):
        """The installed package, as a diff shows it."""
        if self.dpkg_state != "not-installed":
            state = "" if self.dpkg_state == "installed" else ", " + self.dpkg_state
            return "%s %s (Debian package%s)" % (NAME, self.dpkg_version, state)
        if not self.folder_there:
            return "absent"
        if self.version:
            return "%s %s (self-extracting installer)" % (NAME, self.version)
        found = distrust(MANIFEST)
        return "unreadable: " + ("%s: %s" % found if found else "the manifest names no version")

    def seen(self):
        return {"package": self.package_line(), "login item": self.item}

    def facts(self):
        return {
            "dpkg_state": self.dpkg_state,
            "dpkg_version": self.dpkg_version,
            "version": self.dpkg_version if self.dpkg_owns else self.version,
            "package": self.package_line(),
            "login_item": self.item,
        }

    def put_item_back(self):
        status, _, errors = run([INSTALL])
        if status != 0:
            raise Refused(errors or "install ended with status %d" % status)
        self.item = "present"

    def preview(self, scope):
        """Uninstall --dry-run --json for `scope` (its options), or none when it
        cannot tell (an Uninstall without --dry-run, or one root may not run)."""
        if distrust(UNINSTALL):
            return None
        status, said, _ = run([UNINSTALL, "--dry-run", "--json", "--quiet"] + scope)
        try:
            found = json.loads(said) if status in (0, 1) else None
        except ValueError:
            found = None
        return found if isinstance(found, dict) and found.get("dry_run") else None


def driver_lines(preview):
    return ["process %d" % item["pid"] for item in preview.get("would_stop", [])]


def blocker_lines(preview):
    return [
        "%s %s: %s" % (item.get("kind"), item.get("pid") or item.get("path", ""), item.get("reason", ""))
        for item in preview.get("would_block", [])
    ]


def wanted_line(package):
    label = package.get("label") or "%s %s" % (NAME, package.get("version") or "(version unknown)")
    kind = "Debian package" if package["method"] == "deb" else "self-extracting installer"
    return "%s (%s)" % (label, kind)


def look_present(module, host):
    params = module.params
    package = params["package"] or {}
    method = package.get("method")
    version = package.get("version") or ""
    found = distrust(params["staging"])
    if found:
        raise Refused(
            untrusted_text(
                found,
                "root runs the package from below zorvane_vyx_drivers_staging (%s); nothing was changed"
                % params["staging"],
            )
        )
    before = host.seen()
    after = {"package": wanted_line(package), "login item": "disabled" if host.item == "disabled" else "present"}
    # The Debian package of this version is there: apt would change nothing,
    # and only a deleted item is put back. Anything else (a downgrade among
    # them) is for apt or the installer to decide, on the host, from its copy.
    kept = method == "deb" and host.dpkg_state == "installed" and host.dpkg_version == version
    if module.check_mode:
        module.exit_json(changed=before != after, diff={"before": before, "after": after}, ansible_facts={"zorvane_vyx_drivers": host.facts()})
    if kept:
        if host.item == "unknown":
            raise Refused(host.why_item_unknown() + "; nothing was changed")
        changed = host.item == "missing"
        if changed:
            host.put_item_back()
        module.exit_json(changed=changed, diff={"before": before, "after": host.seen()}, ansible_facts={"zorvane_vyx_drivers": host.facts()})
    work = tempfile.mkdtemp(prefix=WORK_PREFIX, dir=params["staging"])
    module.exit_json(
        changed=False,
        work=work,
        since=started_at(os.getpid()),
        before=before,
        ansible_facts={"zorvane_vyx_drivers": host.facts()},
    )


def look_absent(module, host):
    """Removes with the tools the host has: the Debian package's through apt
    (the role's next step), after its own removal step; any other install
    with its own Uninstall."""
    if host.dpkg_state == "not-installed" and not host.folder_there:
        module.exit_json(changed=False, ansible_facts={"zorvane_vyx_drivers": host.facts()})
    scope = ["--system-only"] if host.dpkg_state != "not-installed" else []
    found = distrust(UNINSTALL) if host.folder_there else None
    if module.check_mode:
        preview = host.preview(scope) if host.folder_there else {}
        before = dict(host.seen(), drivers=driver_lines(preview) if preview is not None else "unknown")
        after = {
            "package": "absent",
            "login item": "unknown" if host.item == "unknown" else "absent",
            "drivers": [line for line in blocker_lines(preview or {}) if line.startswith("driver ")],
        }
        blocked = [line for line in blocker_lines(preview or {}) if not line.startswith("driver ")]
        if blocked:
            after["kept by"] = blocked
        for line in blocker_lines(preview or {}):
            module.warn("the removal would not be complete: " + line)
        module.exit_json(changed=True, diff={"before": before, "after": after}, ansible_facts={"zorvane_vyx_drivers": host.facts()})
    if host.dpkg_state == "not-installed":
        if found:
            raise Refused(
                untrusted_text(
                    found,
                    "root runs %s from there. Remove what is left with the package's installer: "
                    "sudo ./Zorvane-Vyx-Drivers-*.run -- --uninstall; nothing was changed" % UNINSTALL,
                )
            )
        status, _, told = run([UNINSTALL, "--yes"])
        if status != 0:
            module.fail_json(changed=True, msg=told or "Uninstall ended with status %d" % status)
        module.exit_json(changed=True, ansible_facts={"zorvane_vyx_drivers": host.facts()})
    # The package's removal runs the same step and goes on whatever it
    # leaves; what it left is read here, from its outcome.
    left = ""
    if host.dpkg_owns and found:
        left = (
            "%s, so Uninstall was not run: running drivers (Corvantile.app/AppRun) were not stopped; "
            "stop them by hand" % ("%s: %s" % found)
        )
    elif host.dpkg_owns:
        status, _, told = run([UNINSTALL, "--yes", "--system-only"])
        left = "" if status == 0 else told or "Uninstall ended with status %d" % status
    module.exit_json(changed=host.dpkg_owns, purge=True, left=left, ansible_facts={"zorvane_vyx_drivers": host.facts()})


def remove_work(work, staging):
    """Removes the look's working folder, and nothing that is not one."""
    if not work:
        return
    parent, name = os.path.split(os.path.normpath(work))
    info = os.lstat(work) if os.path.lexists(work) else None
    if os.path.realpath(parent) != os.path.realpath(staging) or not name.startswith(WORK_PREFIX):
        raise Refused("%s is not a working folder of the role's; it was left" % work)
    if info is not None and stat.S_ISDIR(info.st_mode) and info.st_uid == 0:
        shutil.rmtree(work)


def finish(module, host):
    params = module.params
    remove_work(params["work"], params["staging"])
    if not params["installed"]:
        module.exit_json(changed=False)
    changed = host.item == "missing"
    if changed:
        host.put_item_back()
    after = host.seen()
    preview = host.preview(["--drivers-only"])
    if preview is None:
        raise Refused("cannot tell whether drivers of the version replaced still run: %s cannot show them" % UNINSTALL)
    # A driver that started before the look ran the version replaced; one
    # started since (a login, or the upgrade's own restart) runs the new one.
    old = []
    for item in preview.get("would_stop", []):
        started = started_at(item["pid"])
        if started is not None and started < params["since"]:
            old.append("process %d" % item["pid"])
    if old:
        module.fail_json(
            changed=changed,
            msg="%s is installed, but drivers of the version it replaced still run: %s. "
            "They did not stop for the upgrade; stop them by hand (the new version starts at the "
            "next login)" % (after["package"], ", ".join(old)),
        )
    module.exit_json(changed=changed, diff={"before": params["before"] or {}, "after": after}, ansible_facts={"zorvane_vyx_drivers": host.facts()})


def main():
    module = AnsibleModule(
        argument_spec={
            "state": {"type": "str", "required": True, "choices": ["present", "absent"]},
            "step": {"type": "str", "default": "look", "choices": ["look", "finish"]},
            "package": {"type": "dict"},
            "staging": {"type": "path", "default": "/var/cache"},
            "allow_downgrade": {"type": "bool", "default": False},
            "work": {"type": "path"},
            "since": {"type": "int"},
            "installed": {"type": "bool", "default": False},
            "before": {"type": "dict"},
        },
        supports_check_mode=True,
    )
    try:
        host = Host(module)
        if module.params["step"] == "finish":
            finish(module, host)
        elif module.params["state"] == "present":
            look_present(module, host)
        else:
            look_absent(module, host)
    except Refused as refusal:
        module.fail_json(msg=str(refusal))


if __name__ == "__main__":
    main()
