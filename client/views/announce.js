// Screen-reader announcements through the page's live region. The region is
// emptied first and the message set on the next frame, so the same message
// said twice is read out twice.
import { refs } from './refs.js';
import { requestFrame } from '../lib/frame.js';

export function announce(message) {
  const region = refs.announcer;
  if (!region) return;
  region.textContent = '';
  requestFrame(() => {
    region.textContent = String(message);
  });
}
