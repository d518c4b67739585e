// Inline icons as fixed markup: 20-unit line drawings that take the text
// colour. Only these constants are ever parsed as markup.

const svg = (body, size = 18) =>
  `<svg class="icon" width="${size}" height="${size}" viewBox="0 0 20 20" fill="none" stroke="currentColor" stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true" focusable="false">${body}</svg>`;

export const ICONS = Object.freeze({
  copy: svg('<rect x="7" y="7" width="9.5" height="9.5" rx="2"/><path d="M13 7V5.5A1.5 1.5 0 0 0 11.5 4h-6A1.5 1.5 0 0 0 4 5.5v6A1.5 1.5 0 0 0 5.5 13H7"/>', 16),
  helpful: svg('<path d="M6.5 9 9 3.8a1.8 1.8 0 0 1 2.3 1.7V8h3.3a1.6 1.6 0 0 1 1.6 1.9l-1 5.3A1.6 1.6 0 0 1 13.6 16.5H6.5"/><path d="M3.5 9h3v7.5h-3z"/>', 16),
  retry: svg('<path d="M4 10a6 6 0 1 0 1.8-4.3"/><path d="M4 3.5v3.2h3.2"/>', 16),
  more: svg('<circle cx="5" cy="10" r="1"/><circle cx="10" cy="10" r="1"/><circle cx="15" cy="10" r="1"/>', 16),
  edit: svg('<path d="M12.5 4.5 15.5 7.5 7.5 15.5H4.5v-3z"/><path d="m11 6 3 3"/>', 16),
  download: svg('<path d="M10 3.5v9"/><path d="m6.5 9 3.5 3.5L13.5 9"/><path d="M4 15.5h12"/>', 16),
  listen: svg('<path d="M4 8v4h2.8L11 15.5v-11L6.8 8z"/><path d="M13.8 7.4a4 4 0 0 1 0 5.2"/>', 16),
  share: svg('<circle cx="14.5" cy="5" r="2"/><circle cx="5.5" cy="10" r="2"/><circle cx="14.5" cy="15" r="2"/><path d="m7.3 9 5.4-3M7.3 11l5.4 3"/>', 16),
  chevronRight: svg('<path d="m8 5 5 5-5 5"/>', 14),
  check: svg('<path d="m4.5 10.5 3.5 3.5 7.5-8"/>', 16),
  reset: svg('<path d="M15.5 8.5A5.8 5.8 0 0 0 5 6.2L4 7.5"/><path d="M4 3.8v3.7h3.7"/><path d="M4.5 11.5A5.8 5.8 0 0 0 15 13.8l1-1.3"/><path d="M16 16.2v-3.7h-3.7"/>', 16),
  preview: svg('<path d="M2.5 10S5.2 4.8 10 4.8 17.5 10 17.5 10 14.8 15.2 10 15.2 2.5 10 2.5 10z"/><circle cx="10" cy="10" r="2.3"/>', 16),
  revise: svg('<path d="M4 15.5h3l8-8-3-3-8 8z"/>', 16),
  pin: svg('<path d="M7.5 3.5h5l-.8 5 2.8 2.5v1.5h-9V11l2.8-2.5z"/><path d="M10 12.5v4"/>', 15),
  archive: svg('<rect x="3" y="4" width="14" height="3.5" rx="1"/><path d="M4.5 7.5v7.5a1 1 0 0 0 1 1h9a1 1 0 0 0 1-1V7.5"/><path d="M8 11h4"/>', 15),
  trash: svg('<path d="M4 6h12"/><path d="M8 6V4.5h4V6"/><path d="M5.5 6l.8 10h7.4l.8-10"/>', 15),
  file: svg('<path d="M5.5 2.8h6l3.5 3.5v10.9h-9.5z"/><path d="M11.5 2.8v3.5H15"/>', 14),
});
