// Chat bodies built to cost memory when parsed: empty objects, each a value
// of its own, up to about `bytes`.
export function emptyObjects(bytes) {
  const count = Math.max(1, Math.floor((bytes - 20) / 3));
  return `{"messages":[${'{},'.repeat(count - 1)}{}]}`;
}
