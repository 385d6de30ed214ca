// The real program, driven through its page: bridge calls from the page's scripts and
// the files they leave on disk.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, existsSync, writeFileSync, mkdirSync, chmodSync } from 'node:fs';
import { join } from 'node:path';
import {
  connectPage, fakeMenuSwf, ffdecDouble, freePort, launch, makeProgramFolder, startXvfb, stop,
} from './harness.mjs';
import { OPERATIONS } from '../../web/src/bridge.js';

const SCHEME =
  '<ColorSchemeType ColorSchemeName="Prueba"><HairLt_Swap>#FF0000</HairLt_Swap>' +
  '<Cloth_Swap>0x00FF00</Cloth_Swap></ColorSchemeType>';

let xvfb;
before(async () => {
  xvfb = await startXvfb();
});
after(() => stop(xvfb?.process));

describe('bridge through the page', () => {
  let folder, program, browser, page;
  const call = (name, ...args) =>
    page.evaluate(async (n, a) => (await window.rz).call(n, ...a), name, args);
  const callError = (name, ...args) =>
    page.evaluate(
      async (n, a) => {
        try {
          await (await window.rz).call(n, ...a);
          return null;
        } catch (e) {
          return e.message;
        }
      },
      name,
      args,
    );

  before(async () => {
    folder = makeProgramFolder();
    const port = await freePort();
    program = launch(folder, xvfb.display, { port });
    ({ browser, page } = await connectPage(port));
    await page.waitForFunction(() => window.rz !== undefined);
  });
  after(async () => {
    await browser?.disconnect();
    await stop(program?.child);
    folder?.remove();
  });

  test('the window carries its title and the page sees every operation', async () => {
    assert.equal(await page.title(), 'bridge check');
    const names = await page.evaluate(async () => (await window.rz).names);
    // Every operation the real page's bridge module calls; the bulk shape export is
    // offered by its own part of the program.
    for (const name of OPERATIONS.filter((n) => n !== 'bulk_export_shapes_to_swf'))
      assert.ok(names.includes(name), name);
  });

  test('install without injecting, list, uninstall', async () => {
    const installed = await call('install_scheme', SCHEME, 'Mi Color', 33, false);
    assert.equal(installed.success, true, installed.message);
    assert.equal(installed.injected, false);
    assert.ok(existsSync(join(folder.dataRoot, 'export/MultiColorSwap.pcode')));
    const store = JSON.parse(readFileSync(join(folder.dataRoot, 'installed_schemes.json'), 'utf8'));
    assert.equal(store['Mi Color'].pushbyte, 33);
    assert.equal(store['Mi Color'].colors[1], 0xff0000);

    assert.deepEqual(await call('list_installed_schemes', null), [
      { name: 'Mi Color', pushbyte: 33, old_name: 'Synthwave' },
    ]);

    const removed = await call('uninstall_scheme', 'Mi Color', false, null, null, null);
    assert.equal(removed.success, true, removed.message);
    assert.deepEqual(await call('list_installed_schemes'), []);
    assert.deepEqual(
      JSON.parse(readFileSync(join(folder.dataRoot, 'installed_schemes.json'), 'utf8')), {});
  });

  test('install injects through FFDec into the GameBanana copy only', async () => {
    const game = join(folder.root, 'game');
    mkdirSync(game);
    writeFileSync(join(game, 'UI_MainMenu.swf'), fakeMenuSwf());
    const gameBytes = readFileSync(join(game, 'UI_MainMenu.swf'), 'utf8');

    const installed = await call('install_scheme', SCHEME, 'Banana', 34, true, ffdecDouble,
      join(game, 'UI_MainMenu.swf'), 'gamebanana');
    assert.equal(installed.success, true, installed.message);
    assert.equal(installed.injected, true, installed.message);

    const copy = join(folder.dataRoot, 'GameBananaBuild/UI_MainMenu.swf');
    const patched = JSON.parse(readFileSync(copy, 'utf8'));
    assert.equal(patched.replaced.length, 1);
    assert.equal(patched.replaced[0].body_index, 5);
    assert.match(patched.replaced[0].text, /pushbyte 34/);
    assert.ok(existsSync(copy + '.bak'));
    assert.equal(readFileSync(join(game, 'UI_MainMenu.swf'), 'utf8'), gameBytes);
    assert.deepEqual(await call('list_installed_schemes', 'gamebanana'), [
      { name: 'Banana', pushbyte: 34, old_name: 'Frozen Forest' },
    ]);
    assert.deepEqual(await call('list_installed_schemes'), []);

    const reset = await call('reset_all_schemes', null, null, 'gamebanana');
    assert.equal(reset.success, true);
    assert.equal(existsSync(copy), false);
  });

  test('a failing operation rejects with its text', async () => {
    assert.equal(
      await callError('list_installed_schemes', 'gamebanana'),
      'No pude encontrar UI_MainMenu.swf automaticamente para crear el build de GameBanana. ' +
        'Indica la ruta a mano.',
    );
    assert.equal(existsSync(join(folder.dataRoot, 'GameBananaBuild/UI_MainMenu.swf')), false);
  });

  test('expected failures come back inside the record', async () => {
    const folderCheck = await call('set_brawlhalla_folder', folder.root + '/');
    assert.deepEqual(folderCheck, {
      success: false,
      message: `No encontre UI_MainMenu.swf dentro de '${folder.root}/'. Elegi la carpeta donde ` +
        'esta instalado Brawlhalla (la que tiene BrawlhallaAir.exe adentro).',
    });
    const bad = await call('install_scheme', '<ColorSchemeType/>', 'Vacio', 33, false);
    assert.equal(bad.success, false);
    assert.match(bad.message, /^Fallo la generacion: /);
  });

  test('the view refuses to leave the local front end', async () => {
    await page.evaluate(() => { window.marker = 'still here'; });
    await page.evaluate(() => { location.href = 'https://example.org/'; });
    await new Promise((r) => setTimeout(r, 500));
    assert.equal(await page.evaluate(() => window.marker), 'still here');
    assert.match(page.url(), /\/index\.html$/);
    // The link went to the system's opener instead.
    for (let i = 0; i < 50 && !existsSync(folder.opened); i++) await new Promise((r) => setTimeout(r, 100));
    assert.match(readFileSync(folder.opened, 'utf8'), /https:\/\/example\.org\//);
  });
});

describe('start-up outcomes', () => {
  test('a missing index.html ends with status 1 and a console line, no report', async () => {
    const folder = makeProgramFolder({ page: null });
    try {
      const { code, stdout } = await launch(folder, xvfb.display).exited;
      assert.equal(code, 1);
      assert.ok(stdout.includes(`No se encontró el archivo: ${join(folder.program, 'index.html')}`), stdout);
      assert.equal(existsSync(join(folder.program, 'launcher_error.log')), false);
      assert.ok(readFileSync(join(folder.dataRoot, 'update.log'), 'utf8')
        .includes('=== AppLauncher iniciado (frozen=False) log='));
    } finally {
      folder.remove();
    }
  });

  test('no definitions file is a fatal report with status 1', async () => {
    const folder = makeProgramFolder({ definitions: false });
    const bin = join(folder.root, 'bin');
    mkdirSync(bin);
    // A dialog program that only records what it was asked to show.
    writeFileSync(join(bin, 'kdialog'), `#!/bin/sh\nprintf '%s\\n' "$@" > "${folder.root}/dialog.txt"\n`);
    chmodSync(join(bin, 'kdialog'), 0o755);
    try {
      const { code } = await launch(folder, xvfb.display, { env: { PATH: `${bin}:/usr/bin:/bin` } }).exited;
      assert.equal(code, 1);
      const log = readFileSync(join(folder.program, 'launcher_error.log'), 'utf8');
      assert.ok(log.startsWith('\n' + '='.repeat(70) + '\nNo se encontró AppAllInOne ni AppPublic (o falló al cargarlos).\n\n'), log);
      const shown = readFileSync(join(folder.root, 'dialog.txt'), 'utf8');
      assert.ok(shown.startsWith('--title\nTesk Modification — Error al iniciar\n--error\n'), shown);
      assert.ok(shown.includes(`(Guardado en: ${join(folder.program, 'launcher_error.log')})`), shown);
    } finally {
      folder.remove();
    }
  });

  test('closing the window ends with status 0 and page storage survives a restart', async () => {
    const folder = makeProgramFolder();
    let program;
    try {
      for (const run of [1, 2]) {
        const port = await freePort();
        program = launch(folder, xvfb.display, { port });
        const { browser, page } = await connectPage(port);
        if (run === 1) await page.evaluate(() => localStorage.setItem('rz-check', 'kept'));
        else assert.equal(await page.evaluate(() => localStorage.getItem('rz-check')), 'kept');
        await page.evaluate(() => window.close());
        browser.disconnect();
        const { code } = await program.exited;
        assert.equal(code, 0);
      }
      assert.ok(existsSync(join(folder.dataRoot, 'webview_data')));
    } finally {
      await stop(program?.child);
      folder.remove();
    }
  });
});
