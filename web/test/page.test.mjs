// The page in headless Chromium, talking to a fake of the program's bridge object.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtemp, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { webDir, serve, launch, openPage, spriteSeed, calls } from './support.mjs';

const SHAPES_SPRITE = {
    filename: 'Shapes.xml',
    name: 'Shapes',
    xml: `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 50" onload="window.__pwned = 1">
  <script>window.__pwned = 2</script>
  <defs><linearGradient id="g"><stop offset="0" stop-color="#fff"/></linearGradient></defs>
  <g data-character-id="101" data-name="pelo"><rect data-swap="Hair_Swap" x="0" y="0" width="10" height="10" fill="#000"/></g>
  <g data-character-id="102"><rect data-swap="Cloth_Swap" style="fill:#000" x="20" y="0" width="10" height="10"/>
    <image href="http://127.0.0.1:9/x.png" width="5" height="5"/></g>
  <g data-character-id="103"><circle data-swap="Weapon_Swap" cx="60" cy="5" r="5" onclick="window.__pwned = 3"/></g>
</svg>`,
};

let server;
let chrome;
let tmp;

before(async () => {
    server = await serve(await webDir());
    chrome = await launch();
    tmp = await mkdtemp(join(tmpdir(), 'rz-page-'));
});
after(async () => {
    await chrome.close();
    await server.close();
});

async function withPage(config, fn, viewport) {
    const page = await openPage(chrome.browser, server.url, config, viewport);
    try {
        await fn(page);
        assert.deepEqual(page.pageErrors, [], 'the page raised no script error');
    } finally {
        await page.closeAll();
    }
}

const xml = (page) => page.evaluate(() => window.__rzPage.getXml());
const setXml = (page, text) => page.evaluate((t) => window.__rzPage.setXml(t), text);
const value = (page, sel) => page.$eval(sel, (e) => e.value);
const text = (page, sel) => page.$eval(sel, (e) => e.textContent);
async function typeInto(page, sel, t) {
    await page.click(sel, { clickCount: 3 });
    await page.keyboard.press('Backspace');
    await page.type(sel, t);
}
async function notice(page) {
    await page.waitForSelector('#notice:not([hidden])');
    return page.$eval('#notice', (n) => ({ kind: n.className.replace('notice', '').trim(), role: n.getAttribute('role'), text: n.textContent.replace('×', '').trim() }));
}
async function tab(page, id) {
    await page.click(`#tab-${id}`);
    await page.waitForSelector(`#panel-${id}:not([hidden])`);
}

describe('scheme editing', () => {
    it('keeps designer and XML in step both ways, preserving the user\'s own XML', async () => {
        await withPage({}, async (page) => {
            await typeInto(page, '#swap-Hair_Swap', '#123abc');
            assert.match(await xml(page), /<Hair_Swap>#123ABC<\/Hair_Swap>/);
            assert.equal(await value(page, '#pick-Hair_Swap'), '#123abc');
            await typeInto(page, '#scheme-name', 'Rayo <Azul>');
            assert.match(await xml(page), /^<ColorSchemeType ColorSchemeName="Rayo &lt;Azul&gt;">/);

            const own = '<?xml version="1.0"?>\n<!-- hecho a mano -->\n<ColorSchemeType ColorSchemeName="Mano">\n' +
                '\t<Hair_Swap>0x00ff00</Hair_Swap>\n\t<Cloth_Swap>#0000FF</Cloth_Swap>\n</ColorSchemeType>\n';
            await setXml(page, own);
            assert.equal(await value(page, '#scheme-name'), 'Mano');
            assert.equal(await value(page, '#swap-Hair_Swap'), '#00FF00');
            assert.equal(await value(page, '#swap-Cloth_Swap'), '#0000FF');
            assert.equal(await value(page, '#swap-Weapon_Swap'), '#000000', 'a missing swap is black, as the engine reads it');
            assert.match(await text(page, '#xml-status'), /Faltan 28 colores/);

            await typeInto(page, '#swap-Hair_Swap', 'ff0000');
            assert.equal(await xml(page), own.replace('0x00ff00', '0xFF0000'), 'only the colour changed');
            await typeInto(page, '#swap-Weapon_Swap', '0a0b0c');
            assert.match(await xml(page), /\t<Cloth_Swap>#0000FF<\/Cloth_Swap>\n\t<Weapon_Swap>#0A0B0C<\/Weapon_Swap>\n<\/ColorSchemeType>/);
        });
    });

    it('flags bad hex at once and never sends it; keeps bad XML in place', async () => {
        await withPage({}, async (page) => {
            const before = await xml(page);
            await typeInto(page, '#swap-Body1_Swap', '12G456');
            assert.equal(await page.$eval('#swap-Body1_Swap', (e) => e.getAttribute('aria-invalid')), 'true');
            assert.match(await text(page, '#hex-status'), /Body Base \(«12G456»\)/);
            assert.equal(await xml(page), before, 'the bad value did not reach the document');
            await tab(page, 'install');
            assert.equal(await page.$eval('#install-button', (b) => b.disabled), true);
            await page.evaluate(() => document.getElementById('install-button').click());
            assert.equal((await calls(page, 'install_scheme')).length, 0);
            await tab(page, 'editor');
            await typeInto(page, '#swap-Body1_Swap', '123456');
            assert.equal(await page.$eval('#hex-status', (e) => e.hidden), true);

            // A typo in the XML: the text stays, the error is shown and nothing is sent.
            await page.click('.cm-content');
            await page.keyboard.down('Control');
            await page.keyboard.press('End');
            await page.keyboard.up('Control');
            await page.keyboard.type('oops<');
            const broken = await xml(page);
            assert.ok(broken.endsWith('oops<'));
            await page.waitForSelector('.cm-error-line');
            assert.match(await page.$eval('#xml-status', (e) => e.className), /error/);
            assert.match(await text(page, '#xml-status'), /Línea \d+/);
            assert.equal(await value(page, '#swap-Body1_Swap'), '#123456');
            await page.click('#export-link');
            assert.equal((await notice(page)).kind, 'error');
            await tab(page, 'install');
            assert.equal(await page.$eval('#install-button', (b) => b.disabled), true);

            // A designer edit rewrites the document; undo in the editor brings the text back.
            await tab(page, 'editor');
            await typeInto(page, '#swap-Cloth_Swap', 'abcdef');
            assert.match(await xml(page), /^<ColorSchemeType[^]*<Cloth_Swap>#ABCDEF<\/Cloth_Swap>[^]*<\/ColorSchemeType>\n$/);
            assert.match(await page.$eval('#xml-status', (e) => e.className), /ok/);
            await page.click('.cm-content');
            await page.keyboard.down('Control');
            await page.keyboard.press('z');
            await page.keyboard.up('Control');
            assert.equal(await xml(page), broken);
        });
    });

    it('imports and exports a scheme byte for byte, and takes the first scheme of a batch', async () => {
        const single = '\uFEFF<ColorSchemeType ColorSchemeName="Ñandú">\r\n  <!-- 0x -->\r\n  <HairLt_Swap>0xAABBCC</HairLt_Swap>\r\n' +
            '  <Weapon_Swap>#102030</Weapon_Swap>\r\n</ColorSchemeType>\r\n';
        const batch = '<ColorSchemeTypes>\n  <ColorSchemeType ColorSchemeName="Primero">\n    <Hair_Swap>#010203</Hair_Swap>\n' +
            '  </ColorSchemeType>\n  <ColorSchemeType ColorSchemeName="Segundo">\n    <Hair_Swap>#FFFFFF</Hair_Swap>\n  </ColorSchemeType>\n</ColorSchemeTypes>\n';
        await writeFile(join(tmp, 'single.xml'), single);
        await writeFile(join(tmp, 'batch.xml'), batch);
        await withPage({}, async (page) => {
            const exportNow = () => page.evaluate(async () => {
                const a = document.getElementById('export-link');
                a.click();
                const buf = await (await fetch(a.href)).arrayBuffer();
                return { name: a.download, bytes: Array.from(new Uint8Array(buf)) };
            });
            const input = await page.$('#import-file');
            await input.uploadFile(join(tmp, 'single.xml'));
            await page.waitForFunction(() => document.getElementById('scheme-name').value === 'Ñandú');
            assert.equal(await value(page, '#swap-HairLt_Swap'), '#AABBCC');
            let out = await exportNow();
            assert.equal(out.name, 'Ñandú.xml');
            assert.deepEqual(Buffer.from(out.bytes), Buffer.from(single, 'utf8'));

            await input.uploadFile(join(tmp, 'batch.xml'));
            await page.waitForFunction(() => document.getElementById('scheme-name').value === 'Primero');
            assert.equal(await xml(page), '<ColorSchemeType ColorSchemeName="Primero">\n  <Hair_Swap>#010203</Hair_Swap>\n</ColorSchemeType>\n');
            out = await exportNow();
            assert.equal(out.name, 'Primero.xml');
            assert.equal(Buffer.from(out.bytes).toString('utf8'), await xml(page));
        });
    });
});

describe('install panel', () => {
    it('sends the scheme, stays busy while the program works, and shows the returned message', async () => {
        await withPage({}, async (page) => {
            await typeInto(page, '#scheme-name', 'Fuego');
            await tab(page, 'install');
            assert.deepEqual(await page.$$eval('#pushbyte-select option', (o) => o.map((x) => x.textContent)),
                             ['32 · Soul Fire', '33 · Synthwave', '52 · CMYK']);
            assert.equal(await page.$eval('#target-kind', (e) => e.hidden), true, 'no team choice without team slots');
            await page.select('#pushbyte-select', '33');
            await page.evaluate(() => {
                window.__fake.impl.install_scheme = () => new Promise((resolve) => {
                    window.__finish = () => resolve({ success: true, message: '[OK] Fuego instalado en Synthwave.', output_path: '/p', injected: true });
                });
            });
            await page.click('#install-button');
            await page.waitForSelector('#busy:not([hidden])');
            const during = await page.evaluate(() => ['install-button', 'reset-all', 'update-color-values', 'profile-gamebanana']
                .map((id) => document.getElementById(id).disabled));
            assert.deepEqual(during, [true, true, true, true]);
            await page.evaluate(() => window.__finish());
            assert.deepEqual(await notice(page), { kind: 'success', role: 'status', text: '[OK] Fuego instalado en Synthwave.' });
            assert.equal(await page.$eval('#install-button', (b) => b.disabled), false);
            const [call] = await calls(page, 'install_scheme');
            assert.deepEqual(call.args.slice(1), ['Fuego', 33, true], 'normal profile, no paths: defaults left to the program');
            assert.match(call.args[0], /^<ColorSchemeType ColorSchemeName="Fuego">/);

            // GameBanana, pcode only and an FFDec path travel in their places.
            await page.click('#profile-gamebanana + span');
            await page.click('#pcode-only');
            await page.click('#paths summary');
            await page.type('#ffdec-path', '/opt/ffdec/ffdec.sh');
            await page.evaluate(() => { window.__fake.impl.install_scheme = () => ({ success: true, message: 'Guardado, pero no inyectado.', output_path: '/p', injected: false }); });
            await page.click('#install-button');
            await page.waitForFunction(() => document.getElementById('notice-text').textContent === 'Guardado, pero no inyectado.');
            const second = (await calls(page, 'install_scheme'))[1];
            assert.deepEqual(second.args.slice(1), ['Fuego', 33, false, '/opt/ffdec/ffdec.sh', null, 'gamebanana']);
            assert.ok((await calls(page, 'list_installed_schemes')).some((c) => c.args[0] === 'gamebanana'));
        });
    });

    it('shows a rejected call\'s error and a failed result as errors', async () => {
        await withPage({}, async (page) => {
            await tab(page, 'install');
            const gone = 'No pude encontrar UI_MainMenu.swf automaticamente para crear el build de GameBanana. Indica la ruta a mano.';
            await page.evaluate((m) => { window.__fake.impl.install_scheme = () => { throw new Error(m); }; }, gone);
            await page.click('#install-button');
            await page.waitForFunction((m) => document.getElementById('notice-text').textContent === m, {}, gone);
            assert.deepEqual(await notice(page), { kind: 'error', role: 'alert', text: gone });
            assert.equal(await page.$eval('#busy', (b) => b.hidden), true);

            await page.evaluate(() => { window.__fake.impl.update_color_values = () => ({ success: false, message: 'No encontre BrawlhallaAir.swf' }); });
            await page.type('#air-path', '/games/BrawlhallaAir.swf');
            await page.click('#update-color-values');
            await page.waitForFunction(() => document.getElementById('notice-text').textContent === 'No encontre BrawlhallaAir.swf');
            assert.equal((await notice(page)).kind, 'error');
            assert.deepEqual((await calls(page, 'update_color_values'))[0].args, ['/games/BrawlhallaAir.swf']);
        });
    });
});

describe('remembered choices', () => {
    it('brings back the profile, the optional paths and the last scheme after a restart', async () => {
        await withPage({}, async (page) => {
            await typeInto(page, '#swap-Special_Swap', '#00AA11');
            await tab(page, 'install');
            await page.click('#profile-gamebanana + span');
            await page.click('#paths summary');
            await page.type('#swf-path', '/games/UI_MainMenu.swf');
            await page.keyboard.press('Tab');
            await typeInto(page, '#air-path', '/games/BrawlhallaAir.swf');
            await page.keyboard.press('Tab');
            const before = await xml(page);
            await new Promise((r) => setTimeout(r, 400)); // the document is saved shortly after the last edit
            await page.reload();
            await page.waitForSelector('body[data-ready="true"]');
            assert.equal(await xml(page), before);
            assert.equal(await value(page, '#swap-Special_Swap'), '#00AA11');
            assert.equal(await page.$eval('#profile-gamebanana', (r) => r.checked), true);
            assert.equal(await value(page, '#swf-path'), '/games/UI_MainMenu.swf');
            assert.equal(await value(page, '#air-path'), '/games/BrawlhallaAir.swf');
            assert.equal(await value(page, '#ffdec-path'), '');
            assert.deepEqual((await calls(page, 'list_installed_schemes')).map((c) => c.args), [['gamebanana']]);
        });
    });
});

describe('library and preview', () => {
    it('recolours data-swap fills, keeps sprite markup inert, and saves a PNG pre-render', async () => {
        await withPage({ spriteTypes: [SHAPES_SPRITE, await spriteSeed('Guerrero')] }, async (page) => {
            await typeInto(page, '#swap-Hair_Swap', '#ABCDEF');
            await typeInto(page, '#swap-Cloth_Swap', '#FEDCBA');
            const fills = await page.$$eval('#preview [data-swap]', (els) => els.map((e) => [e.getAttribute('data-swap'), e.getAttribute('fill'), e.style.fill]));
            assert.deepEqual(fills[0], ['Hair_Swap', '#ABCDEF', '']);
            assert.deepEqual(fills[1], ['Cloth_Swap', '#FEDCBA', 'rgb(254, 220, 186)']);
            const inert = await page.evaluate(() => ({
                pwned: window.__pwned ?? null,
                scripts: document.querySelectorAll('#preview script, #preview image').length,
                handlers: Array.from(document.querySelectorAll('#preview *')).some((e) => Array.from(e.attributes).some((a) => a.name.startsWith('on'))),
            }));
            assert.deepEqual(inert, { pwned: null, scripts: 0, handlers: false });
            await page.click('#preview [data-swap="Weapon_Swap"]');
            assert.equal(await page.evaluate(() => document.activeElement.id), 'swap-Weapon_Swap');

            await page.select('#sprite-type-select', 'Guerrero.xml');
            const hair = await page.$$eval('#preview [data-swap="Hair_Swap"]', (els) => els.map((e) => e.getAttribute('fill')));
            assert.deepEqual(hair, ['#ABCDEF']);
            await page.click('#save-prerender');
            await page.waitForSelector('#prerender-gallery img');
            const [saved] = await calls(page, 'save_prerender');
            assert.match(saved.args[0], /^data:image\/png;base64,iVBOR/);
            assert.deepEqual(saved.args.slice(1), ['Mi esquema.png', 'color']);

            // The content sync announces new files: the library is read again.
            await page.evaluate(() => {
                window.__fake.state.spriteTypes.push({ filename: 'Nuevo.xml', name: 'Nuevo', xml: '<svg xmlns="http://www.w3.org/2000/svg"/>' });
                window.dispatchEvent(new CustomEvent('tesk-content-updated', { detail: { updated: 1, removed: 0 } }));
            });
            await page.waitForFunction(() => Array.from(document.querySelectorAll('#sprite-type-select option')).some((o) => o.value === 'Nuevo.xml'));
        });
    });

    it('exports the chosen shapes recoloured, with the progress bar following the program', async () => {
        await withPage({ spriteTypes: [SHAPES_SPRITE] }, async (page) => {
            await typeInto(page, '#swap-Weapon_Swap', '#0A0B0C');
            await tab(page, 'library');
            assert.deepEqual(await page.$$eval('#bulk-shapes label', (l) => l.map((x) => x.textContent)),
                             ['Shape 101 · pelo', 'Shape 102', 'Shape 103']);
            await page.click('#shape-102');
            await page.evaluate(() => {
                window.__fake.impl.bulk_export_shapes_to_swf = (shapes) => new Promise((resolve) => {
                    window.__finish = () => resolve({ success: true, message: `2/2 shape(s) reemplazadas en "UI_MainMenu.swf"`, path: '/x/UI_MainMenu.swf' });
                });
            });
            await page.click('#bulk-export');
            await page.waitForSelector('#busy:not([hidden])');
            const bar = () => page.evaluate(() => [document.getElementById('bulk-progress').value, document.getElementById('bulk-progress').max, document.getElementById('bulk-progress-text').textContent]);
            assert.deepEqual(await bar(), [0, 2, '0/2 shapes']);
            await page.evaluate(() => window.updateBulkExportProgress && window.updateBulkExportProgress(1, 2));
            assert.deepEqual(await bar(), [1, 2, '1/2 shapes']);
            await page.evaluate(() => { window.updateBulkExportProgress(2, 2); window.__finish(); });
            assert.equal((await notice(page)).text, '2/2 shape(s) reemplazadas en "UI_MainMenu.swf"');
            assert.deepEqual(await bar(), [2, 2, '2/2 shapes']);

            const [call] = await calls(page, 'bulk_export_shapes_to_swf');
            assert.equal(call.args.length, 1, 'no FFDec path given: the program searches');
            const shapes = call.args[0];
            assert.deepEqual(shapes.map((s) => s.characterId), [101, 103]);
            assert.match(shapes[1].svg, /^<svg xmlns="http:\/\/www.w3.org\/2000\/svg" viewBox="0 0 100 50"><defs>/);
            assert.match(shapes[1].svg, /data-swap="Weapon_Swap"[^>]*fill="#0A0B0C"/);
            assert.doesNotMatch(shapes.map((s) => s.svg).join(''), /script|onclick|onload/);
        });
    });
});

describe('layout', () => {
    it('fits the minimum window of 900 x 600 without sideways scrolling', async () => {
        await withPage({ spriteTypes: [await spriteSeed('Guerrero')] }, async (page) => {
            for (const id of ['editor', 'install', 'library', 'settings']) {
                await tab(page, id);
                const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
                assert.ok(overflow <= 0, `${id}: ${overflow}px too wide`);
            }
        }, { width: 900, height: 600 });
    });

    it('idles with no animation running, even with the XML editor focused', async () => {
        await withPage({ spriteTypes: [await spriteSeed('Guerrero')] }, async (page) => {
            await page.click('.cm-content');
            await new Promise((r) => setTimeout(r, 300));
            assert.deepEqual(await page.evaluate(() => document.getAnimations().length), 0);
        });
    });
});
