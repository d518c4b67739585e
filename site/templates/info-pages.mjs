// The standalone information pages: product notes, the Open API guide, desktop
// downloads, the privacy policy, the terms of service and the not-found page.
// Each carries its own small inline style on the shared palette and loads only
// the analytics tracker.
import { readFileSync } from 'node:fs';
import { html, raw } from '../lib/escape.mjs';
import { DOWNLOAD_CARDS, PACKAGE_MATRIX, DOWNLOADS_PATH, CHECKSUMS_FILE } from '../lib/packages.mjs';
import {
  PRODUCT_NAME, DESKTOP_NAME, ORB_PATH, RELEASE_CHANNEL, LEGAL_EFFECTIVE,
  OPEN_API_UPDATED, routeInfo,
} from '../lib/site.mjs';
import { pageHead, trackerTag, documentHtml, publisherNode } from './head.mjs';
import { table, codeBlock } from './blocks.mjs';

const BASE_STYLE = readFileSync(new URL('./info-page.css', import.meta.url), 'utf8').trim();

function head(config, route, { description, ogType, social, style = '', jsonLd }) {
  const info = routeInfo(route);
  return pageHead({
    config, route, title: info.title, description, robots: info.robots, ogType, social,
    style: `${BASE_STYLE}\n${style.trim()}`, jsonLd,
  });
}

function brand() {
  return html`<a class="brand" href="/"><img src="${ORB_PATH}" alt="" width="28" height="28"><span>${PRODUCT_NAME}</span></a>`;
}

function topBar(links, label = 'Primary') {
  return html`<header class="top wrap">
${brand()}
<nav aria-label="${label}">${links.map(([text, href]) => html`<a href="${href}">${text}</a>`)}</nav>
</header>`;
}

function mail(address) {
  return html`<a href="mailto:${address}">${address}</a>`;
}

// --- product notes ----------------------------------------------------------

const DOCS_STYLE = `
.docs{display:grid;grid-template-columns:280px minmax(0,1fr);gap:24px;align-items:start;margin:28px auto 0}
.docs-rail{position:sticky;top:16px;display:flex;flex-direction:column;padding:16px;background:var(--paper);border:1px solid var(--line);border-radius:var(--radius)}
.docs-rail a{padding:4px 0;color:var(--muted);text-decoration:none}
.docs-rail a:hover{color:var(--ink)}
.docs-cards{display:grid;gap:16px;min-width:0}
.docs-intro{padding-top:28px}
@media (max-width:820px){.docs{grid-template-columns:minmax(0,1fr)}.docs-rail{position:static}}
@media (max-width:640px){.wrap{width:calc(100% - 22px)}h1{font-size:30px}.top{flex-direction:column;align-items:flex-start;gap:4px;padding:10px 0}.card{padding:20px}}
`;

export function docsPage(config) {
  const route = '/docs/';
  const body = html`${topBar([['Workspace', '/'], ['Pricing', '/pricing/'], ['Terms', '/terms/']])}
<main class="wrap">
<div class="docs-intro">
<h1>${PRODUCT_NAME} product notes</h1>
<p class="lead">How the workspace handles API access, sign-in, local deployment, long inputs, its source boundary and the way it is compared with other tools. Each note is short and points to the page that goes deeper.</p>
</div>
<div class="docs">
<nav class="docs-rail" aria-label="Docs sections">
<a href="#api-pricing">API pricing</a>
<a href="/open-api/">Open API examples</a>
<a href="#google-sign-in">Google sign-in</a>
<a href="#local-deployment">Local deployment</a>
<a href="#context-window">Context window</a>
<a href="#open-source">Open source</a>
<a href="#benchmarks">Benchmarks</a>
</nav>
<div class="docs-cards">
<section class="card" id="api-pricing">
<h2>API pricing</h2>
<p>Server API keys are created from the workspace's Open API panel once a paid plan is active. Each key has a name and may have its own daily Agent credits cap, so one integration cannot use up the allowance of the rest.</p>
<p>The chat endpoint is <code>POST /api/v1/chat/completions</code>. Calls draw on the same plan allowance as the workspace, and a call stops before any model access when the key, plan, quota or runtime configuration check fails. The <a href="/open-api/">Open API guide</a> has copyable examples; the <a href="/api-cost-calculator/">API cost calculator</a> estimates a month of usage.</p>
</section>
<section class="card" id="google-sign-in">
<h2>Google sign-in</h2>
<p>Google sign-in creates a session of this service only. It does not sign you in to the model maker or to any other product, and the workspace never sees your Google password. The session is a cookie of this site; signing out ends it.</p>
<p>In the desktop app, sign-in opens in your own browser and returns to the app when it is done.</p>
</section>
<section class="card" id="local-deployment">
<h2>Local deployment</h2>
<p>Local development runs the service against a compatible model backend configured by environment variables or a local credential store, while production keeps credentials on the server. Without a backend, a built-in test model answers so the whole workspace can be exercised without a key.</p>
<p>See <a href="/local-deployment/">local deployment</a>, <a href="/run-locally/">run locally</a> and <a href="/hardware-requirements/">hardware requirements</a>.</p>
</section>
<section class="card" id="context-window">
<h2>Context window</h2>
<p>Attachments are summarised into the request payload: text files are read in your browser and sent with the prompt, images travel as image data, and other files contribute their name, type and size. The conversation itself stays in the browser; each prompt carries the last twelve messages of the chat.</p>
<p>The <a href="/context-window/">context window estimator</a> measures a prompt before you send it.</p>
</section>
<section class="card" id="open-source">
<h2>Open source</h2>
<p>The workspace is an independent implementation with its own interface, service and desktop app. It copies no private code, account flows, billing flows or protected assets, and it ships no model weights. The <a href="/open-source/">source boundary page</a> separates what you can inspect, run and change.</p>
</section>
<section class="card" id="benchmarks">
<h2>Benchmarks</h2>
<p>Comparisons use reproducible journeys: first visit, mode switch, file attachment, prompt response, refresh restore, export, protected runtime gate and mobile layout. Each run records the prompt, the environment, the model setting and the pass criteria, so it can be repeated when anything changes.</p>
<p>The <a href="/benchmarks/">benchmark guide</a> turns the same method into a scorecard for your own tasks.</p>
</section>
</div>
</div>
</main>
<footer class="wrap"><p>Questions: ${mail(config.supportEmail)}. <a href="/privacy/">Privacy</a> · <a href="/terms/">Terms</a></p></footer>
${trackerTag()}`;
  return documentHtml({
    head: head(config, route, {
      description: 'Product notes for the Ruva V5 workspace: API keys and pricing, Google sign-in, local deployment, context handling, the source boundary and benchmarks.',
      ogType: 'article', style: DOCS_STYLE,
    }),
    body,
  });
}

// --- Open API guide ---------------------------------------------------------

const API_STYLE = `
.api-hero{padding:32px 0 8px}
.api{display:grid;grid-template-columns:240px minmax(0,1fr);gap:24px;align-items:start;margin:24px auto 0}
.api-rail{position:sticky;top:16px;display:flex;flex-direction:column;padding:16px;background:var(--paper);border:1px solid var(--line);border-radius:var(--radius)}
.api-rail a{padding:4px 0;color:var(--muted);text-decoration:none}
.api-rail a:hover{color:var(--ink)}
.api-cards{display:grid;gap:16px;min-width:0}
.note{padding:12px 16px;background:var(--soft);border-left:4px solid var(--blue);border-radius:0 var(--radius) var(--radius) 0}
.api-cards table{min-width:620px}
@media (max-width:820px){.api{grid-template-columns:minmax(0,1fr)}.api-rail{position:static}}
@media (max-width:640px){.wrap{width:calc(100% - 22px)}h1{font-size:30px}.top{flex-direction:column;align-items:flex-start;gap:4px;padding:10px 0}.card{padding:20px}.actions .button{width:100%}}
`;

export const API_PARAMETERS = [
  ['model', 'one of the IDs from /api/v1/models'],
  ['messages', 'recent user and assistant turns'],
  ['stream', 'false for JSON, true for an event stream'],
  ['temperature', 'only 1 is accepted; any other value returns a parameter error (not a provider 502)'],
  ['top_p', 'only the neutral 1 is accepted; other values return a parameter error'],
  ['max_tokens', 'legacy token cap, mapped to the model\'s active max-token field'],
  ['max_completion_tokens', 'completion token cap for models that use the newer field'],
  ['presence_penalty', 'clamped to −2 … 2'],
  ['frequency_penalty', 'clamped to −2 … 2'],
  ['stop', 'one stop string or up to four'],
  ['n', 'number of choices requested'],
  ['user', 'the caller\'s own user identifier, for abuse monitoring'],
];

export const API_ERRORS = [
  ['401', 'The Bearer token is missing, invalid or revoked.', 'Create a new key and update the environment variable.'],
  ['402', 'The account has no active plan access for protected calls.', 'Activate a plan on the pricing page.'],
  ['429', 'The key or account reached a rate or daily allowance limit.', 'Wait for the reset or lower the volume.'],
  ['503', 'API access or the model service is not configured.', 'Check the runtime status first.'],
];

function curlChat(origin) {
  return `curl -sS "${origin}/api/v1/chat/completions" \\
  -H "Authorization: Bearer $CORVIX_API_KEY" \\
  -H "Content-Type: application/json" \\
  -d '{
    "model": "ruva-v5",
    "stream": false,
    "temperature": 1,
    "top_p": 1,
    "max_completion_tokens": 512,
    "presence_penalty": 0,
    "frequency_penalty": 0,
    "stop": ["END"],
    "n": 1,
    "user": "account-4821",
    "messages": [
      {"role": "user", "content": "Summarize our release checklist in three bullet points."}
    ]
  }'`;
}

function javascriptExample(origin) {
  return `// Node.js 18 or newer, on your server. The key comes from the environment,
// never from code that reaches a browser.
const response = await fetch("${origin}/api/v1/chat/completions", {
  method: "POST",
  headers: {
    Authorization: \`Bearer \${process.env.CORVIX_API_KEY}\`,
    "Content-Type": "application/json",
  },
  body: JSON.stringify({
    model: "ruva-v5",
    stream: false,
    temperature: 1,
    top_p: 1,
    max_completion_tokens: 512,
    messages: [{ role: "user", content: "Draft a two-line status update." }],
  }),
});
if (!response.ok) {
  const detail = await response.text();
  throw new Error(\`Open API call failed with \${response.status}: \${detail}\`);
}
const data = await response.json();
console.log(data.choices[0].message.content);`;
}

export function openApiPage(config, models) {
  const route = '/open-api/';
  const url = config.origin + route;
  const origin = config.origin;
  const modelIds = models.map((m) => m.id);
  const jsonLd = {
    '@context': 'https://schema.org',
    '@graph': [
      {
        '@type': 'TechArticle',
        '@id': `${url}#article`,
        headline: 'Ruva V5 Open API Guide',
        url,
        dateModified: OPEN_API_UPDATED,
        publisher: publisherNode(config),
      },
      {
        '@type': 'BreadcrumbList',
        '@id': `${url}#breadcrumb`,
        itemListElement: [
          { '@type': 'ListItem', position: 1, name: PRODUCT_NAME, item: `${origin}/` },
          { '@type': 'ListItem', position: 2, name: 'Open API guide', item: url },
        ],
      },
    ],
  };
  const body = html`${topBar([['Workspace', '/'], ['Pricing', '/pricing/'], ['Docs', '/docs/'], ['FAQ', '/faq/']])}
<main class="wrap">
<section class="api-hero">
<p class="eyebrow">Open API</p>
<h1>Use ${PRODUCT_NAME} Open API from your server</h1>
<p class="lead">Call the same models as the workspace from your own backend with a server API key. Requests and answers follow the chat completions format of the OpenAI API, so most existing clients work by changing the base address and the key.</p>
<div class="actions"><a class="button primary" href="/?panel=api">Create an API key</a><a class="button" href="/api-cost-calculator/">Estimate usage</a></div>
</section>
<div class="api">
<nav class="api-rail" aria-label="Open API sections">
<a href="#quick-start">Quick start</a>
<a href="#models">List models</a>
<a href="#chat">Chat completion</a>
<a href="#javascript">JavaScript example</a>
<a href="#errors">Errors and limits</a>
</nav>
<div class="api-cards">
<section class="card" id="quick-start">
<h2>Quick start</h2>
<p>Create a server API key in the workspace's Open API panel. You need to be signed in with an active plan. Give the key a name and, if you like, a daily Agent credits cap for that key alone.</p>
<p>The key is shown once, when it is created. Put it in your server's configuration, never in browser code, and read it from the environment variable <code>CORVIX_API_KEY</code> as the examples below do. Every call sends it in the header <code>Authorization: Bearer</code> followed by the key.</p>
${codeBlock('# Reads the key without echoing it or saving it in the shell history.\nread -rs CORVIX_API_KEY && export CORVIX_API_KEY', 'Quick start')}
</section>
<section class="card" id="models">
<h2>List models</h2>
<p>Ask which models your key may use. The returned IDs are the values for the <code>model</code> field of a chat completion; today they include ${modelIds.map((id, i) => html`${i ? (i === modelIds.length - 1 ? ' and ' : ', ') : ''}<code>${id}</code>`)}.</p>
${codeBlock(`curl -sS "${origin}/api/v1/models" \\\n  -H "Authorization: Bearer $CORVIX_API_KEY"`, 'List models')}
</section>
<section class="card" id="chat">
<h2>Chat completion</h2>
<p>Send <code>POST /api/v1/chat/completions</code> with the Bearer header and <code>Content-Type: application/json</code>. With <code>stream</code> false the answer is one JSON document, and the reply is the first choice's message content; with <code>stream</code> true the answer is an event stream of chunks.</p>
${codeBlock(curlChat(origin), 'Chat completion')}
</section>
<section class="card" id="parameters">
<h2>Parameters</h2>
<p>The body follows the chat completions format. These fields are read; unknown fields are ignored.</p>
${table({ label: 'Chat completion parameters', columns: ['Field', 'Rule'], rows: API_PARAMETERS })}
</section>
<section class="card" id="javascript">
<h2>JavaScript example</h2>
<p>The same call from a Node.js server with the built-in <code>fetch</code>. Any client that speaks the chat completions format works the same way with this site's address as its base URL.</p>
${codeBlock(javascriptExample(origin), 'JavaScript example')}
</section>
<section class="card" id="errors">
<h2>Errors and limits</h2>
<p>Each key has its own daily Agent credits cap, and calls also draw on the account's plan allowance. A call that fails a check stops before any model access.</p>
${table({ label: 'Open API errors', columns: ['Status', 'Meaning', 'Next step'], rows: API_ERRORS })}
<p class="note"><strong>Keep keys secret.</strong> Rotate a key at once if it shows up in logs, screenshots, browser code, public commits or a shared chat: revoke it in the Open API panel, create a new one and update the environment variable.</p>
</section>
</div>
</div>
</main>
<footer class="wrap"><p>Questions about the Open API: ${mail(config.supportEmail)}. <a href="/docs/">Product notes</a> · <a href="/terms/">Terms</a></p></footer>
${trackerTag('open-api')}`;
  return documentHtml({
    head: head(config, route, {
      description: 'Call Ruva V5 from your own server with a server API key: list models, send chat completions, and handle parameters, errors and limits.',
      ogType: 'article',
      social: { card: 'summary', image: ORB_PATH },
      style: API_STYLE,
      jsonLd,
    }),
    body,
  });
}

// --- desktop downloads ------------------------------------------------------

const DOWNLOAD_STYLE = `
.dl-hero{display:grid;grid-template-columns:minmax(0,1fr) minmax(0,1fr);gap:32px;align-items:center;padding:36px 0 12px}
.mock{overflow:hidden;background:var(--paper);border:1px solid var(--line);border-radius:12px;box-shadow:0 18px 42px rgba(18,24,33,.08)}
.mock-bar{display:flex;gap:6px;padding:10px 12px;background:#f1f3f5;border-bottom:1px solid var(--line)}
.mock-bar i{width:10px;height:10px;background:#cfd5dc;border-radius:50%}
.mock-body{display:grid;grid-template-columns:90px 1fr;min-height:230px}
.mock-rail{padding:12px;background:#f7f7f6;border-right:1px solid var(--line)}
.mock-rail b,.mock-main b{display:block;height:8px;margin:0 0 10px;background:#e1e5ea;border-radius:4px}
.mock-main{display:flex;flex-direction:column;justify-content:flex-end;padding:18px}
.mock-main b{width:70%}
.mock-main b.short{width:40%}
.mock-composer{height:54px;margin-top:10px;border:1px solid var(--line);border-radius:14px}
.strip{display:flex;flex-wrap:wrap;align-items:center;justify-content:space-between;gap:12px;margin:24px auto;padding:16px 20px;background:var(--paper);border:1px solid var(--line);border-radius:var(--radius)}
.cards{display:grid;grid-template-columns:repeat(3,minmax(0,1fr));gap:16px}
.pkg{display:grid;grid-template-columns:minmax(0,1fr) auto;gap:4px 12px;align-items:center;padding:12px 0;border-top:1px solid var(--line)}
.pkg:first-of-type{border-top:0}
.pkg code{background:none;padding:0;font-size:13px}
.pkg small{grid-column:1;color:var(--muted)}
.pkg .button{grid-row:1 / span 2;grid-column:2;min-height:36px;padding:6px 14px}
.ok,.wait{display:inline-block;padding:1px 10px;border-radius:999px;font-size:13px;font-weight:700}
.ok{background:#e3f4ec;color:#146c50}
.wait{background:#f6efe0;color:#8a5a12}
.matrix{margin-top:24px}
.pkg [data-slot]{grid-row:1 / span 2;grid-column:2}
#downloads [hidden]{display:none}
@media (max-width:900px){.dl-hero,.cards{grid-template-columns:minmax(0,1fr)}}
@media (max-width:640px){.wrap{width:calc(100% - 22px)}h1{font-size:30px}.top{flex-direction:column;align-items:flex-start;gap:4px;padding:10px 0}.card{padding:20px}.actions .button{width:100%}}
`;

// The page as built says nothing of which packages exist: its script reads the
// release manifest from the service and fills in each package's state.
export function downloadPage(config, script) {
  const route = '/download/';
  const channel = `${RELEASE_CHANNEL}, version ${config.version}`;
  const jsonLd = {
    '@context': 'https://schema.org',
    '@type': 'SoftwareApplication',
    name: DESKTOP_NAME,
    applicationCategory: 'DeveloperApplication',
    operatingSystem: 'macOS, Windows, Linux',
    softwareVersion: config.version,
    url: config.origin + route,
    publisher: publisherNode(config),
  };
  const body = html`${topBar([['Workspace', '/'], ['Pricing', '/pricing/'], ['Open API', '/open-api/'], ['Docs', '/docs/']])}
<main class="wrap">
<section class="dl-hero">
<div>
<p class="eyebrow">Desktop app</p>
<h1>${DESKTOP_NAME}</h1>
<p class="lead">The ${PRODUCT_NAME} workspace in its own window on macOS, Windows and Linux, from the ${channel}. Sign-in and payment finish in your usual browser and return to the app by themselves.</p>
<div class="actions"><a class="button primary" href="#downloads">Choose a package</a><a class="button" href="/?surface=desktop">Open web workspace</a></div>
</div>
<div class="mock" aria-hidden="true">
<div class="mock-bar"><i></i><i></i><i></i></div>
<div class="mock-body"><div class="mock-rail"><b></b><b></b><b></b><b></b></div><div class="mock-main"><b class="short"></b><b></b><div class="mock-composer"></div></div></div>
</div>
</section>
<section class="strip" id="downloads" aria-label="Release channel">
<p><strong>${channel}.</strong> <span class="muted">Check each file against the published checksums before you install it.</span></p>
<a class="button" id="checksums" href="${DOWNLOADS_PATH}${CHECKSUMS_FILE}" hidden>SHA256 checksums</a>
<p class="muted" id="release-state" role="status">Checking which packages are available…</p>
</section>
<div class="cards">
${DOWNLOAD_CARDS.map((card) => html`<section class="card" aria-label="${card.system} packages">
<h2>${card.system}</h2>
${card.files.map(([file, note]) => html`<div class="pkg" data-package="${file}"><code>${file}</code><small>${note}<span data-status></span></small><span data-slot><span class="wait">Checking…</span></span></div>
`)}</section>
`)}</div>
<section class="matrix">
<h2>Supported packages</h2>
${table({
  label: 'Supported desktop package matrix',
  columns: ['System family', 'Package', 'Architecture', 'Status'],
  rows: PACKAGE_MATRIX.map(([system, pkg, arch, files]) => [
    system, pkg, arch, html`<span data-row-files="${files.join(' ')}"><span class="wait">Checking…</span></span>`,
  ]),
})}
<p class="muted">The packages connect to the ${PRODUCT_NAME} service at ${config.origin}. Account and plan access follow your Google session in the app, and your Open API keys work the same as on the web.</p>
</section>
</main>
<footer class="wrap"><p>Trouble installing? ${mail(config.supportEmail)}. <a href="/docs/">Product notes</a> · <a href="/privacy/">Privacy</a></p></footer>
<script>${raw(script)}</script>
${trackerTag('download')}`;
  return documentHtml({
    head: head(config, route, {
      description: 'Download corvix Desktop, the Ruva V5 workspace in its own window, for macOS, Windows and Linux, with checksums for every package.',
      ogType: 'website',
      social: { card: 'summary', image: ORB_PATH },
      style: DOWNLOAD_STYLE,
      jsonLd,
    }),
    body,
  });
}

// --- legal pages ------------------------------------------------------------

const LEGAL_STYLE = `
main{padding:8px 0 0}
.legal{max-width:820px}
.legal h2{margin-top:24px}
@media (max-width:640px){.wrap{width:calc(100% - 22px)}h1{font-size:30px}.panel{padding:20px}}
`;

function legalPage(config, route, { heading, description, sections }) {
  const body = html`<header class="top wrap">${brand()}</header>
<main class="wrap">
<article class="panel legal">
<h1>${heading}</h1>
<p class="muted">Effective date: ${LEGAL_EFFECTIVE}.</p>
${sections.map(([title, paragraphs]) => html`<h2>${title}</h2>
${paragraphs.map((p) => html`<p>${p}</p>
`)}`)}<p>Questions about this page: ${mail(config.supportEmail)}.</p>
</article>
</main>
<footer class="wrap"><p><a href="/">Return to the ${PRODUCT_NAME} workspace</a></p></footer>
${trackerTag()}`;
  return documentHtml({
    head: head(config, route, { description, ogType: 'article', style: LEGAL_STYLE }),
    body,
  });
}

export function privacyPage(config) {
  return legalPage(config, '/privacy/', {
    heading: `${PRODUCT_NAME} Privacy Policy`,
    description: 'What the Ruva V5 workspace keeps in your browser, what it processes on its servers, and the choices you have.',
    sections: [
      ['Information processed', [
        'Your chats, preferences, drafts, plugin choices and scheduled task drafts are kept in your browser\'s local storage. The workspace does not upload them on its own; they leave the browser only as part of a prompt you send or a file you export.',
        `In production, analytics record the page path, event name, referrer, user agent and event metadata in the database of ${config.domain}, together with a random visitor identifier and a 30-minute analytics session identifier kept in your browser. Query parameters other than campaign tags are not recorded, and conversation text is never part of an analytics event.`,
      ]],
      ['Google sign-in', [
        'When you sign in with Google, the service keeps an opaque session token, set as a cookie of this site, and the basic profile fields Google returns: your e-mail address, whether it is verified, your display name and your avatar address. The service never receives your Google password.',
      ]],
      ['Model requests', [
        'To answer a prompt, the prompt, the recent messages of the chat and the attachments you selected may be sent to the configured model backend provider. Provider credentials stay on the server and are never sent to your browser.',
      ]],
      ['Payments and support', [
        'Payments are processed by the payment provider. The service receives the plan, the billing period, the payment status and the amounts, not your card details. Messages you send to support or through the feedback form are kept to answer and improve the service.',
      ]],
      ['Choices', [
        'Clearing your browser\'s storage, or using the workspace\'s local data removal, deletes your local chats, drafts and preferences. Signing out ends your session. To have account data deleted from the service, write to the support address from the e-mail address of your account.',
      ]],
    ],
  });
}

export function termsPage(config) {
  return legalPage(config, '/terms/', {
    heading: `${PRODUCT_NAME} Terms of Service`,
    description: 'The terms for using the Ruva V5 workspace, its plans, its Open API and its desktop app.',
    sections: [
      ['Service scope', [
        `${config.domain} provides an independent AI workspace, its Open API and its desktop app. It is not operated by the model's maker and does not provide an account with the model's maker. Answers are generated by models and can be wrong; check them before you rely on them.`,
      ]],
      ['Access', [
        'Some use is possible without an account. Protected model calls may need an active plan, a confirmed checkout and a configured model backend. Plan allowances are approximate, reset at the start of each billing cycle and are described on the pricing page. Server API keys belong to your account; you are responsible for keeping them secret.',
      ]],
      ['Use', [
        'Do not use the service to break the law, to infringe the rights of others, to create malware or attack systems, to harass or deceive people, to generate sexual content involving minors, or to get around allowances, rate limits or human-verification checks. Accounts or keys used this way may be suspended.',
      ]],
      ['Support', [
        'Questions about plans, payments, keys or these terms go to the support address below. Changes to these terms are published on this page with a new effective date.',
      ]],
    ],
  });
}

// --- not-found page ---------------------------------------------------------

const NOT_FOUND_STYLE = `
main{display:grid;place-items:center;min-height:70vh}
.panel{max-width:520px;text-align:center}
.panel .actions{justify-content:center}
@media (max-width:640px){.wrap{width:calc(100% - 22px)}h1{font-size:30px}.panel{padding:20px}}
`;

export function notFoundPage(config) {
  const body = html`<header class="top wrap">${brand()}</header>
<main class="wrap">
<section class="panel">
<h1>Page not found</h1>
<p class="muted">The address you opened does not match any page of the ${PRODUCT_NAME} site; it may have moved or been mistyped.</p>
<div class="actions"><a class="button primary" href="/">Open workspace</a></div>
</section>
</main>
${trackerTag()}`;
  return documentHtml({
    head: head(config, '/404.html', {
      description: 'The page you asked for is not part of the Ruva V5 site.',
      ogType: 'website', style: NOT_FOUND_STYLE,
    }),
    body,
  });
}

// --- the desktop window's offline page -------------------------------------

// What the program shows when the workspace cannot be loaded. It is shown in
// place of the failed page, so it needs nothing from the network: its style,
// image and script are inline. The program fills in the reason and the
// address to load again on the root element; each reason's sentence is here.
const OFFLINE_REASONS = [
  ['no-network', 'Your computer seems to be offline, so corvix could not reach its service.'],
  ['not-answering', 'The corvix service is not answering right now.'],
  ['certificate', 'The corvix service\u2019s security certificate could not be verified, so corvix did not connect.'],
  ['other', 'The corvix workspace could not be loaded.'],
];

const OFFLINE_STYLE = `
main{display:grid;place-items:center;min-height:100vh}
.panel{max-width:520px;text-align:center}
.panel img{display:block;margin:0 auto 16px}
.panel .actions{justify-content:center}
.reason{display:none}
${OFFLINE_REASONS.map(([name]) => `html[data-offline-reason="${name}"] .reason[data-reason="${name}"]`).join(',')}{display:block}
.status{min-height:1.65em;margin:12px 0 0;font-size:14px}
button.button{font:inherit;font-weight:700;cursor:pointer}
`;

// Opens the address again from the button, and by itself once the address
// answers: checked without leaving the page (a no-cors request), at growing
// intervals and whenever the engine reports the network back.
const OFFLINE_SCRIPT = `(() => {
  const address = document.documentElement.dataset.retry || location.href;
  const status = document.getElementById('offline-status');
  let delay = 2000;
  let timer = 0;
  let checking = false;
  const open = () => { status.textContent = 'Trying again\u2026'; location.replace(address); };
  const schedule = () => { clearTimeout(timer); timer = setTimeout(check, delay); delay = Math.min(delay * 2, 60000); };
  async function check() {
    if (checking) return;
    checking = true;
    try {
      await fetch(address, { mode: 'no-cors', cache: 'no-store', credentials: 'omit' });
      open();
      return;
    } catch {
      schedule();
    } finally {
      checking = false;
    }
  }
  document.getElementById('offline-retry').addEventListener('click', open);
  addEventListener('online', () => { delay = 2000; check(); });
  schedule();
})();`;

export function offlinePage() {
  const orb = `data:image/svg+xml;base64,${readFileSync(new URL('../../public/assets/orb.svg', import.meta.url)).toString('base64')}`;
  return `<!doctype html>
<html lang="en" data-offline-reason="other" data-retry="">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<meta name="robots" content="noindex,nofollow">
<title>corvix cannot open the workspace</title>
<style>
${BASE_STYLE}
${OFFLINE_STYLE.trim()}
</style>
</head>
<body>
<main class="wrap">
<section class="panel">
<img src="${orb}" alt="" width="48" height="48">
<h1>Can\u2019t open the workspace</h1>
${OFFLINE_REASONS.map(([name, text]) => html`<p class="reason muted" data-reason="${name}">${text}</p>`).join('\n')}
<div class="actions"><button type="button" class="button primary" id="offline-retry" autofocus>Try again</button></div>
<p class="status muted" id="offline-status" role="status"></p>
</section>
</main>
<script>${OFFLINE_SCRIPT}</script>
</body>
</html>
`;
}
