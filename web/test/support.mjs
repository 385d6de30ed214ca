// Test support: a small static server for the built page, headless Debian Chromium through
// puppeteer-core, and a fake of the program's `api` object injected before the page runs.
import http from 'node:http';
import { mkdtemp, readFile, rm, stat } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { dirname, extname, join, normalize, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import { execFileSync } from 'node:child_process';
import puppeteer from 'puppeteer-core';

const here = dirname(fileURLToPath(import.meta.url));
export const WEB_SRC = resolve(here, '..');
export const SPRITE_SEEDS = resolve(WEB_SRC, '..', 'resources', 'SpriteTypes');
const CHROMIUM = process.env.RZ_CHROMIUM || '/usr/bin/chromium';

// The delivered files: the build folder when CMake runs the tests, else a fresh build.
let builtDir = null;
export async function webDir() {
    if (process.env.RZ_WEB_DIR) return process.env.RZ_WEB_DIR;
    if (!builtDir) {
        builtDir = await mkdtemp(join(tmpdir(), 'rz-web-'));
        execFileSync(process.execPath, [join(WEB_SRC, 'build.mjs'), builtDir], { stdio: 'inherit' });
    }
    return builtDir;
}

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.xml': 'application/xml' };

export async function serve(root) {
    const server = http.createServer(async (req, res) => {
        const path = normalize(decodeURIComponent(new URL(req.url, 'http://x').pathname));
        const file = resolve(root, '.' + (path === sep ? '/index.html' : path));
        if (!file.startsWith(resolve(root) + sep)) {
            res.writeHead(403).end();
            return;
        }
        try {
            if (!(await stat(file)).isFile()) throw new Error('not a file');
            res.writeHead(200, { 'Content-Type': TYPES[extname(file)] || 'application/octet-stream' });
            res.end(await readFile(file));
        } catch {
            res.writeHead(404).end();
        }
    });
    await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
    return { url: `http://127.0.0.1:${server.address().port}/`, close: () => new Promise((ok) => server.close(ok)) };
}

export async function launch() {
    const userDataDir = await mkdtemp(join(tmpdir(), 'rz-chromium-'));
    const browser = await puppeteer.launch({
        executablePath: CHROMIUM,
        headless: true,
        userDataDir,
        args: [
            '--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking',
            '--disable-component-update', '--no-first-run', '--disable-sync',
        ],
    });
    return {
        browser,
        close: async () => {
            await browser.close();
            await rm(userDataDir, { recursive: true, force: true });
        },
    };
}

// Runs inside the page before any of its scripts. Every operation records its call and
// answers from `window.__fake.impl`, which a test may replace at any time; results travel
// in the same envelopes the program uses.
function installFake(config) {
    const calls = [];
    const state = {
        installed: [],
        prerenders: [],
        spriteTypes: config.spriteTypes || [],
    };
    const impl = {
        get_app_version: () => ({ web_version: '1.4.0', updater_enabled: true }),
        check_for_updates: () => ({ status: 'up-to-date', ok: true, version: '1.4.0' }),
        list_prerenders: () => state.prerenders,
        save_prerender: (dataUrl, filename, spriteType) => {
            state.prerenders.push({ filename, spriteType, dataUrl });
            return { filename, spriteType };
        },
        delete_prerender: (spriteType, filename) => {
            const before = state.prerenders.length;
            state.prerenders = state.prerenders.filter((p) => p.filename !== filename);
            return state.prerenders.length < before;
        },
        list_custom_sprite_types: () => state.spriteTypes,
        save_sprite_type_xml: (xml, name) => ({ filename: `${name}.xml`, path: `/data/SpriteTypes/${name}.xml` }),
        open_sprite_types_folder: () => '/data/SpriteTypes',
        get_brawlhalla_status: () => ({ path: '/games/Brawlhalla', source: 'auto' }),
        browse_brawlhalla_folder: () => ({ success: false, message: 'cancelled' }),
        set_brawlhalla_folder: (p) => ({ success: true, message: 'Carpeta de Brawlhalla guardada.', path: p }),
        clear_brawlhalla_folder: () => ({ path: null, source: 'none' }),
        install_scheme: (xml, name, pushbyte) => {
            state.installed.push({ name, pushbyte, old_name: 'Soul Fire' });
            return { success: true, message: `Esquema '${name}' instalado.`, output_path: '/x.pcode', injected: true };
        },
        get_old_color_names: () => [],
        get_pushbyte_options: () => [
            { pushbyte: 32, name: 'Soul Fire' }, { pushbyte: 33, name: 'Synthwave' }, { pushbyte: 52, name: 'CMYK' },
        ],
        get_dev_mode_status: () => false,
        unlock_dev_mode: () => ({ success: false, message: 'Codigo incorrecto.' }),
        get_team_slot_options: () => [],
        install_team_scheme: () => ({ success: false, message: 'Team colors no está disponible en esta build.', output_path: null, injected: false }),
        list_installed_schemes: () => state.installed,
        list_installed_team_schemes: () => [],
        uninstall_scheme: (name) => {
            state.installed = state.installed.filter((s) => s.name !== name);
            return { success: true, message: `Esquema '${name}' desinstalado.`, output_path: null, injected: true };
        },
        uninstall_team_scheme: () => ({ success: true, message: 'ok' }),
        reset_all_schemes: () => ({ success: true, message: 'Colores reseteados.' }),
        update_color_values: () => ({ success: true, message: 'Identificadores al dia.' }),
        open_gamebanana_build_folder: () => '/data/GameBananaBuild',
        bulk_export_shapes_to_swf: (shapes) => {
            window.updateBulkExportProgress(shapes.length, shapes.length);
            return { success: true, message: `${shapes.length}/${shapes.length} shape(s) reemplazadas en "UI_MainMenu.swf"`, path: '/games/UI_MainMenu.swf' };
        },
    };
    const api = {};
    for (const name of Object.keys(impl)) {
        api[name] = (...args) => {
            const callback = args.pop();
            calls.push({ name, args });
            Promise.resolve()
                .then(() => window.__fake.impl[name](...args))
                .then((value) => callback({ ok: true, value }), (err) => callback({ ok: false, error: String((err && err.message) || err) }));
        };
    }
    window.__fake = { calls, impl, state };
    window.__RZ_FAKE_API__ = api;
}

export async function spriteSeed(name) {
    return { filename: `${name}.xml`, name, xml: await readFile(join(SPRITE_SEEDS, `${name}.xml`), 'utf8') };
}

// Opens the page with a fresh fake; resolves once the page has loaded its panels.
export async function openPage(browser, url, config = {}, viewport = { width: 1280, height: 800 }) {
    // Each page gets its own storage, so remembered choices never leak between tests.
    const context = await browser.createBrowserContext();
    const page = await context.newPage();
    page.closeAll = () => context.close();
    await page.setViewport(viewport);
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    await page.evaluateOnNewDocument(installFake, config);
    await page.goto(url);
    await page.waitForSelector('body[data-ready="true"]');
    page.pageErrors = errors;
    return page;
}

export const calls = (page, name) => page.evaluate((n) => window.__fake.calls.filter((c) => c.name === n), name);
