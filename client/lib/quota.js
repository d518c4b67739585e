// Allowance counts that the service sends as headers of a successful chat
// answer. Each header is read under the current prefix and, when missing or
// empty there, under the older one, so a service that still speaks the old
// names keeps working.

const PREFIXES = ['X-Corvix-', 'X-Ruva5-'];

/** @param {Headers | { get(name: string): string | null }} headers */
export function readCorvixHeader(headers, suffix) {
  if (!headers || typeof headers.get !== 'function') return null;
  for (const prefix of PREFIXES) {
    const value = headers.get(prefix + suffix);
    if (value !== null && value !== undefined && value !== '') return value;
  }
  return null;
}

function count(headers, suffix) {
  const value = readCorvixHeader(headers, suffix);
  if (value === null || String(value).trim() === '') return null;
  const n = Number(value);
  return Number.isFinite(n) && n >= 0 ? n : null;
}

const plural = (n, word) => `${n} ${word}${n === 1 ? '' : 's'}`;

/**
 * The toasts a success answer raises, in order; the caller shows each in
 * turn so the last one stays visible.
 */
export function quotaMessages(headers, mode) {
  const out = [];
  const plan = readCorvixHeader(headers, 'Plan');
  const guest = count(headers, 'Guest-Remaining');
  if (guest !== null) out.push(`${plural(guest, 'complimentary message')} remaining.`);
  const account = count(headers, 'Account-Remaining');
  if (account !== null && !plan) out.push(`${plural(account, 'account message')} remaining.`);
  if (plan) {
    if (mode === 'code') {
      const code = count(headers, 'Code-Remaining');
      if (code !== null) out.push(`${plural(code, 'corvix Code credit')} remaining this period.`);
    } else {
      const agent = count(headers, 'Agent-Remaining');
      if (agent !== null) out.push(`${plural(agent, 'Agent credit')} remaining this period.`);
    }
  }
  return out;
}

/**
 * The allowance counts of a plan that a success answer reports, as fields of
 * the session's `remaining` record: `agentCredits` from "Agent-Remaining" and
 * `ruvaCodeCredits` from "Code-Remaining", each only when present and valid.
 * Without the "Plan" header the answer says nothing about a plan's allowance.
 */
export function remainingFromHeaders(headers) {
  if (!readCorvixHeader(headers, 'Plan')) return {};
  const out = {};
  const agent = count(headers, 'Agent-Remaining');
  if (agent !== null) out.agentCredits = agent;
  const code = count(headers, 'Code-Remaining');
  if (code !== null) out.ruvaCodeCredits = code;
  return out;
}
