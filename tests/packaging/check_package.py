"""Builds the Debian package of a build tree and checks what it installs: the program, a
valid desktop entry that declares the sign-in redirect scheme and passes URLs, and the
icon; then runs the sign-in scenario against the packaged program, which must know that
it was installed from a .deb.

    check_package.py --build-dir DIR --redirect-scheme SCHEME --identifier ID -- E2E_ARGS...
"""

import argparse
import configparser
import shutil
import struct
import subprocess
import sys
import tempfile
from pathlib import Path


def fail(message):
    print(f"FAILED  {message}")
    return 1


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--redirect-scheme", required=True)
    parser.add_argument("--identifier", required=True)
    parser.add_argument("e2e", nargs=argparse.REMAINDER)
    arguments = parser.parse_args()
    e2e = [a for a in arguments.e2e if a != "--"]

    with tempfile.TemporaryDirectory() as scratch:
        scratch = Path(scratch)
        built = subprocess.run(["cpack", "--config", str(Path(arguments.build_dir) / "CPackConfig.cmake"),
                                "-B", str(scratch / "out")], capture_output=True, text=True)
        if built.returncode != 0:
            return fail(f"cpack failed:\n{built.stdout}{built.stderr}")
        packages = list((scratch / "out").glob("*.deb"))
        if len(packages) != 1:
            return fail(f"expected one .deb, found {packages}")
        root = scratch / "root"
        subprocess.run(["dpkg-deb", "-x", str(packages[0]), str(root)], check=True)
        fields = subprocess.run(["dpkg-deb", "-f", str(packages[0]), "Package", "Version", "Depends"],
                                capture_output=True, text=True, check=True).stdout
        print(fields)

        program = root / "usr/bin/tarvelo"
        entry_path = root / "usr/share/applications" / f"{arguments.identifier}.desktop"
        icon_path = root / "usr/share/icons/hicolor/32x32/apps" / f"{arguments.identifier}.png"
        for path in (program, entry_path, icon_path):
            if not path.exists():
                return fail(f"the package does not install {path.relative_to(root)}")
        validated = subprocess.run(["desktop-file-validate", str(entry_path)], capture_output=True, text=True)
        if validated.returncode != 0 or validated.stdout.strip():
            return fail(f"desktop-file-validate: {validated.stdout}{validated.stderr}")
        entry = configparser.ConfigParser(interpolation=None)
        entry.optionxform = str
        entry.read(entry_path)
        section = entry["Desktop Entry"]
        if f"x-scheme-handler/{arguments.redirect_scheme}" not in section["MimeType"].split(";"):
            return fail(f"MimeType does not declare the redirect scheme: {section['MimeType']}")
        if section["Exec"] != "/usr/bin/tarvelo %U" or section["Icon"] != arguments.identifier:
            return fail(f"Exec or Icon wrong: {section['Exec']!r}, {section['Icon']!r}")
        header = icon_path.read_bytes()[:24]
        if header[:8] != b"\x89PNG\r\n\x1a\n" or struct.unpack(">II", header[16:24]) != (32, 32):
            return fail("the icon is not a 32 x 32 PNG")
        print("ok      the package installs the program, a valid desktop entry for the scheme, and the icon")

        # The packaged program itself, in the real engine.
        scenario = subprocess.run([sys.executable, *e2e[:1], "--program", str(program), "--bundle-type", "deb",
                                   "--redirect-scheme", arguments.redirect_scheme, *e2e[1:], "sign_in"])
        return scenario.returncode


if __name__ == "__main__":
    sys.exit(main())
