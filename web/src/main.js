import { connectBridge } from './bridge.js';
import { initEditor } from './editor.js';
import { setupPanels } from './panels.js';
import { setupTabs, clearNotice } from './ui.js';
import { $ } from './dom.js';

async function main() {
    setupTabs();
    $('notice-close').addEventListener('click', clearNotice);
    initEditor();
    const api = await connectBridge();
    await setupPanels(api);
    document.body.dataset.ready = 'true';
}

main().catch((err) => {
    // Nothing above is expected to throw; if it does, say so on the page.
    const box = document.getElementById('notice');
    if (box) {
        box.className = 'notice error';
        box.hidden = false;
        document.getElementById('notice-text').textContent = `La página no pudo arrancar: ${err.message}`;
    }
});
