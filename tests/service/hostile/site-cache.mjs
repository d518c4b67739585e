// Many spellings of one site path ("/" and "./" runs before the name), each
// close to the request head's limit. The service once kept each spelling as
// a cache entry of its own, with keys that counted against no budget.
export function spellings(count, length = 12_000, name = 'robots.txt') {
  return Array.from({ length: count }, (_, i) => {
    const dots = Math.max(0, Math.floor((length - i) / 2));
    return `/${'/'.repeat(i)}${'./'.repeat(dots)}${name}`;
  });
}
