// Writes the two pages that flows outside the window return to: the payment
// return page and the desktop sign-in completion page.

import { bundleScript } from '../pages/bundle.mjs';
import { escapeHtml } from '../lib/escape.mjs';
import { headTags, panelStyle, writePage } from '../pages/write.mjs';

export async function generate({ outDir, config }) {
  if (!config.deepLinkScheme || !config.domain) throw new Error('site config lacks "deepLinkScheme" or "domain"');
  await writePage(outDir, 'success/index.html', 'success/template.html', {
    HEAD_TAGS: headTags(config, '/success/', {
      description: 'Your corvix checkout is being confirmed; the workspace opens as soon as your plan is active.',
      ogDescription: 'Return to the corvix workspace after checkout.',
    }),
    SCRIPT: await bundleScript('success/entry.mjs', { __DEEP_LINK_SCHEME__: config.deepLinkScheme }),
  });
  await writePage(outDir, 'desktop/auth/callback/index.html', 'desktop-callback/template.html', {
    HEAD_TAGS: headTags(config, '/desktop/auth/callback/', {
      ogDescription: 'Finish desktop sign-in for corvix.',
    }),
    PANEL_STYLE: await panelStyle(),
    DOMAIN: escapeHtml(config.domain),
    SCRIPT: await bundleScript('desktop-callback/entry.mjs'),
  });
}
