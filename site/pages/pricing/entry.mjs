// Inline script of the pricing page. The build replaces __PRICING__ with the
// plan records made from the plan table.
import { startPricing } from './page.mjs';

startPricing(window, __PRICING__);
