// Takes the README's picture of the editor: headless Chromium, 1280x800, fake bridge.
// Usage: node scripts/screenshot.mjs <output.png>
import { webDir, serve, launch, openPage, spriteSeed } from '../test/support.mjs';

const out = process.argv[2] || 'screenshot.png';
const server = await serve(await webDir());
const { browser, close } = await launch();
try {
    const page = await openPage(browser, server.url, { spriteTypes: [await spriteSeed('Guerrero'), await spriteSeed('Muestrario')] });
    await page.evaluate(() => window.__rzPage.setXml(window.__rzPage.getXml().replace('Mi esquema', 'Aurora Dorada')));
    await page.screenshot({ path: out });
} finally {
    await close();
    await server.close();
}
