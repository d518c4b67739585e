// Writes the two pages that flows outside the window return to: the payment
// return page and the desktop sign-in completion page.

import { bundleScript } from '../pages/bundle.mjs';
import { escapeHtml } from '../lib/escape.mjs';
import { absolute, panelStyle, writePage } from '../pages/write.mjs';

export async function generate({ outDir, config }) {
  if (!config.deepLinkScheme || !config.domain) throw new Error('site config lacks "deepLinkScheme" or "domain"');
  await writePage(outDir, 'success/index.html', 'success/template.html', {
    CANONICAL: escapeHtml(absolute(config, '/success/')),
    SCRIPT: await bundleScript('success/entry.mjs', { __DEEP_LINK_SCHEME__: config.deepLinkScheme }),
  });
  await writePage(outDir, 'desktop/auth/callback/index.html', 'desktop-callback/template.html', {
    CANONICAL: escapeHtml(absolute(config, '/desktop/auth/callback/')),
    PANEL_STYLE: await panelStyle(),
    DOMAIN: escapeHtml(config.domain),
    SCRIPT: await bundleScript('desktop-callback/entry.mjs'),
  });
}
