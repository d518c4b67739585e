// The workspace client: one script, evaluated once per page load. Everything
// lives inside the bundle's closure; the page only sees the diagnostics object.
import { boot } from './controllers/boot.js';

boot();
