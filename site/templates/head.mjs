// The <head> every information and content page shares: title, description,
// robots rule, canonical address, Open Graph and card tags, the orb icon, the
// page's inline style and its structured data.
import { html, raw, jsonForScript } from '../lib/escape.mjs';
import { ORB_PATH, TRACKER_PATH } from '../lib/site.mjs';

/**
 * @typedef {object} HeadOptions
 * @property {{origin: string}} config
 * @property {string} route        the page's path ("/features/")
 * @property {string} title
 * @property {string} description  one sentence
 * @property {string} robots       "index,follow", "noindex,follow", ...
 * @property {'article'|'website'} ogType
 * @property {string} [ogTitle]    defaults to the title
 * @property {{card: 'summary'|'summary_large_image', image: string, title?: string}} [social]
 *           og:image and twitter tags; image is a site path
 * @property {string} style        the page's inline style sheet
 * @property {object} [jsonLd]     the page's one structured-data block
 */

/** @param {HeadOptions} o */
export function pageHead(o) {
  const url = o.config.origin + o.route;
  const imageUrl = o.social ? o.config.origin + o.social.image : '';
  return html`<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>${o.title}</title>
<meta name="description" content="${o.description}">
<meta name="robots" content="${o.robots}">
<link rel="canonical" href="${url}">
<meta property="og:title" content="${o.ogTitle ?? o.title}">
<meta property="og:description" content="${o.description}">
<meta property="og:type" content="${o.ogType}">
<meta property="og:url" content="${url}">
${o.social ? html`<meta property="og:image" content="${imageUrl}">
<meta name="twitter:card" content="${o.social.card}">
<meta name="twitter:title" content="${o.social.title ?? o.title}">
<meta name="twitter:description" content="${o.description}">
<meta name="twitter:image" content="${imageUrl}">
` : ''}<link rel="icon" href="${ORB_PATH}" type="image/svg+xml">
<style>
${raw(o.style.trim())}
</style>
${o.jsonLd ? html`<script type="application/ld+json">
${raw(jsonForScript(o.jsonLd))}
</script>
` : ''}</head>`;
}

/** The deferred tracker tag; dataPage is the route without its outer slashes. */
export function trackerTag(dataPage) {
  return dataPage
    ? html`<script src="${TRACKER_PATH}" defer data-page="${dataPage}"></script>`
    : html`<script src="${TRACKER_PATH}" defer></script>`;
}

/** A whole HTML document. */
export function documentHtml({ head, bodyClass, body }) {
  return `<!doctype html>
<html lang="en">
${head}
<body${bodyClass ? html` class="${bodyClass}"` : ''}>
${body}
</body>
</html>
`;
}

/** The organization node that publishes the site, named after the service's domain. */
export function publisherNode(config) {
  return { '@type': 'Organization', name: config.domain, url: config.origin + '/' };
}
