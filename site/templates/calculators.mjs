// Markup of the two in-page worksheets and their inline scripts. The scripts
// live in scripts/ as plain browser files and are inlined into the page right
// after the panel that holds the tool.
import { readFileSync } from 'node:fs';
import { html, raw } from '../lib/escape.mjs';

const SCRIPTS = {
  cost: readFileSync(new URL('./scripts/cost-calculator.js', import.meta.url), 'utf8'),
  context: readFileSync(new URL('./scripts/context-estimator.js', import.meta.url), 'utf8'),
};

/** The cost calculator's fields: label, id, variable, min, max, step, default. */
export const COST_FIELDS = [
  ['Input tokens per request', 'cost-input', 'inputTokens', '0', '', '100', '12000'],
  ['Output tokens per request', 'cost-output', 'outputTokens', '0', '', '100', '2400'],
  ['Requests per active day', 'cost-requests', 'requestsPerDay', '0', '', '1', '80'],
  ['Active days per month', 'cost-days', 'activeDays', '0', '31', '1', '22'],
  ['Retry and overhead factor', 'cost-retry', 'retryFactor', '1', '', '0.05', '1.15'],
  ['Input rate per 1M tokens, USD', 'cost-input-rate', 'inputRate', '0', '', '0.01', '0.20'],
  ['Output rate per 1M tokens, USD', 'cost-output-rate', 'outputRate', '0', '', '0.01', '0.80'],
];

const COST_RESULTS = [
  ['Tokens per request', 'requestTokens', '0'],
  ['Monthly token volume', 'monthlyTokens', '0'],
  ['Monthly usage estimate', 'monthlyCost', '$0'],
];

export function costCalculator() {
  return html`<div class="tool-card tint" data-cost-tool>
<p class="kicker">Editable workload</p>
<div class="calc-fields">
${COST_FIELDS.map(([label, id, name, min, max, step, value]) => html`<label class="field" for="${id}"><span>${label}</span><input id="${id}" type="number" inputmode="decimal" data-cost-field="${name}" min="${min}"${max ? html` max="${max}"` : ''} step="${step}" value="${value}"></label>
`)}<div class="field"><span>Reset assumptions</span><button type="button" class="button slim" data-cost-reset>Reset defaults</button></div>
</div>
<div class="calc-results" aria-live="polite">
${COST_RESULTS.map(([caption, name, initial]) => html`<div class="result-card"><span>${caption}</span><strong data-cost-result="${name}">${initial}</strong></div>
`)}</div>
<p class="calc-note" data-cost-result="advice">Use your own live rate card before final approval.</p>
<p class="calc-disclaimer">The default rates are editable placeholders, not a provider quote: replace them with the per-million-token rates on your own rate card.</p>
</div>`;
}

export function contextEstimator({ sample }) {
  return html`<div class="tool-card tint" data-context-tool>
<p class="kicker">Paste and measure</p>
<label class="field" for="context-sample"><span>Prompt or source excerpt</span><textarea id="context-sample" rows="7" data-context-text>${sample}</textarea></label>
<div class="calc-results" aria-live="polite">
<div class="result-card"><span>Characters</span><strong data-context-result="chars">0</strong></div>
<div class="result-card"><span>Words</span><strong data-context-result="words">0</strong></div>
<div class="result-card"><span>Approximate tokens</span><strong data-context-result="tokens">0</strong></div>
</div>
<p class="calc-note" data-context-result="handling">Add a source map when the input becomes hard to scan.</p>
</div>`;
}

/** The inline script of a tool ("cost" or "context"). */
export function calculatorScript(tool) {
  const source = SCRIPTS[tool];
  if (!source) throw new Error(`unknown calculator "${tool}"`);
  return html`<script>
${raw(source.trim())}
</script>`;
}
