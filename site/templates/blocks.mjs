// Renderers of the "Use this answer" blocks, one per block type. A record's
// intent section is a list of typed blocks; the type picks the renderer.
import { html } from '../lib/escape.mjs';
import { costCalculator, contextEstimator } from './calculators.mjs';

/**
 * A table in its scrollable, labelled wrapper; the first cell of a row is its
 * header. Cells are text, escaped, or markup built with html``.
 */
export function table({ label, columns, rows }) {
  return html`<div class="table-wrap" role="region" aria-label="${label}" tabindex="0">
<table aria-label="${label}">
<thead><tr>${columns.map((c) => html`<th scope="col">${c}</th>`)}</tr></thead>
<tbody>
${rows.map((row) => html`<tr>${row.map((cell, i) => (i === 0 ? html`<th scope="row">${cell}</th>` : html`<td>${cell}</td>`))}</tr>
`)}</tbody>
</table>
</div>`;
}

/**
 * A code block that keyboard users can scroll: a long line scrolls sideways,
 * so the block takes focus and carries a name, like the table wrapper.
 */
export function codeBlock(code, label, className = '') {
  return html`<pre${className ? html` class="${className}"` : ''} role="region" aria-label="${label}" tabindex="0"><code>${code}</code></pre>`;
}

function card(c) {
  const variant = c.variant ? ` ${c.variant}` : '';
  return html`<div class="tool-card${variant}">
${c.kicker ? html`<p class="kicker">${c.kicker}</p>` : ''}<h3>${c.title}</h3>
${[].concat(c.text).map((p) => html`<p>${p}</p>`)}
${c.items ? html`<ul>${c.items.map((i) => html`<li>${i}</li>`)}</ul>` : ''}</div>`;
}

function commandCard(c) {
  return html`<div class="tool-card command-card">
<h3>${c.title}</h3>
${c.note ? html`<p>${c.note}</p>` : ''}${codeBlock(c.code, c.title, 'code-block')}
</div>`;
}

/**
 * Block renderers by type. Each takes the block and a context holding the page
 * record and the name lookup for site routes.
 */
export const BLOCKS = {
  text: (b) => html`${[].concat(b.text).map((p) => html`<p>${p}</p>`)}`,
  tags: (b) => html`<ul class="tag-list" aria-label="${b.label}">${b.items.map((t) => html`<li>${t}</li>`)}</ul>`,
  cards: (b) => html`<div class="card-grid${b.cards.length === 2 ? ' two' : ''}">
${b.cards.map(card)}
</div>`,
  commands: (b) => html`<div class="card-grid two">
${b.cards.map(commandCard)}
</div>`,
  table: (b) => html`${b.title ? html`<h3 class="table-title">${b.title}</h3>
` : ''}${b.intro ? html`<p>${b.intro}</p>
` : ''}${table(b)}`,
  callout: (b) => html`<div class="callout${b.tone === 'green' ? ' green' : ''}">${b.title ? html`<strong>${b.title}</strong> ` : ''}${b.text}</div>`,
  prompt: (b) => html`<div class="prompt-box">
<p class="kicker">${b.title}</p>
${codeBlock(b.text, b.title, 'code-block')}
${b.note ? html`<p>${b.note}</p>` : ''}</div>`,
  pills: (b, ctx) => html`<nav class="pill-list" aria-label="${b.label}">${b.links.map((route) => html`<a class="pill" href="${route}">${ctx.nameOf(route)}</a>`)}</nav>`,
  articles: (b, ctx) => html`<ol class="article-list">
${b.items.map((a) => html`<li><article>
<p class="kicker">${a.kind}</p>
<h3><a href="${a.route}">${ctx.nameOf(a.route)}</a></h3>
<p>${a.summary}</p>
</article></li>
`)}</ol>`,
  verdict: (b) => html`<div class="verdict">
<div class="tool-card dark"><p class="kicker">${b.card.kicker}</p><h3>${b.card.title}</h3><p>${b.card.text}</p></div>
<div class="verdict-text">${b.text.map((p) => html`<p>${p}</p>`)}</div>
</div>`,
  calculator: (b) => (b.tool === 'cost' ? costCalculator() : contextEstimator(b)),
};

/** Renders one block; an unknown type stops the build. */
export function renderBlock(block, ctx) {
  const render = BLOCKS[block.type];
  if (!render) throw new Error(`content record ${ctx.record.key}: unknown intent block type "${block.type}"`);
  return render(block, ctx);
}
