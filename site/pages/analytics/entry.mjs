// Script entry of /assets/analytics.js.
import { start } from './tracker.mjs';

start(window);
