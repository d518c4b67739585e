// Inline script of the checkout start page.
import { startCheckoutPage } from './page.mjs';

startCheckoutPage(window);
