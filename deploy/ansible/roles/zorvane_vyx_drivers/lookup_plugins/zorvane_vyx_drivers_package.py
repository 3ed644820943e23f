# -*- coding: utf-8 -*-
# The package on the controller as the role's check mode needs it, read from
# the file itself without copying it anywhere: its kind by the file's name,
# and its version from the Debian package's control data, or from the label
# that the self-extracting installer's header carries (what its --info shows).

DOCUMENTATION = r"""
name: zorvane_vyx_drivers_package
short_description: Reads the kind and version of a Zorvane Vyx Drivers package on the controller
description:
  - Returns one dictionary, C(method) (deb or run, from the file's name), C(version) and
    C(label) ("Zorvane Vyx Drivers 7.0"); the version and label are empty when the file does
    not tell them, and C(unread) then says why.
options:
  _terms:
    description: The package's path on the controller; a relative one is looked for as
      ansible.builtin.copy looks for its src (the role's and the play's files folders).
    required: true
"""

import io
import re
import tarfile

from ansible.plugins.lookup import LookupBase

NAME = "Zorvane Vyx Drivers"
# The self-extracting installer's header names its label early; its payload follows.
RUN_HEADER_BYTES = 65536
RUN_LABEL = re.compile(rb'^label="([^"\n]*)"$', re.MULTILINE)


def control_of_deb(path):
    """The text of the Debian package's control file (ar archive, then the
    control member's tar)."""
    with open(path, "rb") as deb:
        if deb.read(8) != b"!<arch>\n":
            raise ValueError("it is not a Debian package (no ar archive)")
        while True:
            header = deb.read(60)
            if len(header) < 60:
                raise ValueError("it has no control member")
            name = header[:16].rstrip().rstrip(b"/")
            size = int(header[48:58])
            if name.startswith(b"control.tar"):
                with tarfile.open(fileobj=io.BytesIO(deb.read(size)), mode="r:*") as control:
                    member = control.extractfile("./control")
                    if member is None:
                        raise ValueError("its control member holds no control file")
                    return member.read().decode("utf-8", "replace")
            deb.seek(size + size % 2, io.SEEK_CUR)


def read_package(path):
    method = "deb" if path.endswith(".deb") else "run"
    try:
        if method == "deb":
            fields = dict(re.findall(r"^([A-Za-z-]+): *(.*)$", control_of_deb(path), re.MULTILINE))
            version = fields.get("Version", "")
            label = "%s %s" % (NAME, version) if version else ""
        else:
            with open(path, "rb") as run:
                found = RUN_LABEL.search(run.read(RUN_HEADER_BYTES))
            label = found.group(1).decode("utf-8", "replace") if found else ""
            version = label[len(NAME) + 1:] if label.startswith(NAME + " ") else ""
    except (OSError, ValueError, tarfile.TarError) as error:
        return {"method": method, "version": "", "label": "", "unread": str(error)}
    return {"method": method, "version": version, "label": label, "unread": "" if version else "it names no version"}


class LookupModule(LookupBase):
    def run(self, terms, variables=None, **kwargs):
        # A relative path is found where ansible.builtin.copy finds its src.
        found = [self.find_file_in_search_path(variables, "files", term, ignore_missing=True) or term for term in terms]
        return [read_package(path) for path in found]
