// The desktop packages of a release: every file the download page offers, by
// system, and the rows of its package matrix. The release tool builds and
// lists exactly these files, and the page reads their state from the release
// manifest that tool writes, so a file name lives here and nowhere else.

/** Where the service publishes the release folder. */
export const DOWNLOADS_PATH = '/downloads/';

/** The release's checksum list and manifest, inside the release folder. */
export const CHECKSUMS_FILE = 'SHA256SUMS.txt';
export const MANIFEST_FILE = 'release.json';

/** Cards of the download page: system, then [file, note] per package. */
export const DOWNLOAD_CARDS = [
  { system: 'macOS', files: [['corvix-desktop-macos-universal.dmg', 'macOS 12 or newer']] },
  { system: 'Windows', files: [['corvix-desktop-windows-x64.exe', 'Windows x64 NSIS installer'], ['corvix-desktop-windows-x64.msi', 'Windows x64 MSI installer']] },
  { system: 'Linux', files: [['corvix-desktop-linux-x64.AppImage', 'Portable Linux x64'], ['corvix-desktop-linux-x64.deb', 'Debian and Ubuntu'], ['corvix-desktop-linux-x64.rpm', 'Fedora, RHEL and openSUSE']] },
];

/** Rows of the package matrix: system family, package, architecture, and the files the row stands for. */
export const PACKAGE_MATRIX = [
  ['macOS', 'DMG', 'Universal', ['corvix-desktop-macos-universal.dmg']],
  ['Windows', 'EXE, MSI', 'x64', ['corvix-desktop-windows-x64.exe', 'corvix-desktop-windows-x64.msi']],
  ['Linux', 'AppImage', 'x64', ['corvix-desktop-linux-x64.AppImage']],
  ['Linux', 'deb', 'x64', ['corvix-desktop-linux-x64.deb']],
  ['Linux', 'rpm', 'x64', ['corvix-desktop-linux-x64.rpm']],
];

/** Every package file, in the page's order. */
export const PACKAGE_FILES = DOWNLOAD_CARDS.flatMap((card) => card.files.map(([file]) => file));

/**
 * The service's packages, for operators: in the release folder, its checksum
 * list and its manifest after the page's files, never on the download page.
 */
export const SERVICE_PACKAGE_FILES = ['corvix-service-linux-x64.deb', 'corvix-service-linux-x64.rpm'];
