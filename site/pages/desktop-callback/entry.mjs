// Inline script of the desktop sign-in completion page.
import { startDesktopCallback } from './page.mjs';

startDesktopCallback(window);
