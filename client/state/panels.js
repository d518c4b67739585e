// The workspace panels an address may open at start ("?panel=account").

export const BOOTABLE_PANELS = Object.freeze([
  'chat', 'account', 'agents', 'tasks', 'artifacts', 'code', 'swarm', 'api', 'settings', 'invite',
]);

/** The bootable panel named by the "panel" parameter, or "". */
export function panelFromParams(params) {
  const panel = (params.get('panel') || '').trim();
  return BOOTABLE_PANELS.includes(panel) ? panel : '';
}
