// Debian's chromium driven by playwright-core, started the same way for every
// browser suite: headless, without sandbox or GPU, and without the background
// traffic (updates, sync, QUIC) that would reach outside the loopback rigs.
import { chromium } from 'playwright-core';

export const CHROMIUM_ARGS = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-background-networking',
  '--disable-component-update',
  '--no-first-run',
  '--disable-sync',
  '--disable-quic',
];

export function launchBrowser() {
  return chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args: CHROMIUM_ARGS });
}
