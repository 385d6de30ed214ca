// The panels that talk to the program: install, installed schemes, game folder, developer
// mode, version, the library and the bulk shape export.
import { $, el } from './dom.js';
import * as store from './store.js';
import * as Sprite from './sprite.js';
import { notify, showResult, runExclusive, confirmAction, isBusy, onBusyChange } from './ui.js';
import { scheme, schemeSendable, getXml, sprite, showSprite, prerenderKey, onSchemeChange } from './editor.js';

let api = null;
const opt = (text) => (text && text.trim() ? text.trim() : undefined);

function profile() {
    return $('profile-gamebanana').checked ? 'gamebanana' : 'normal';
}
// The normal profile is the program's default: leaving it out keeps the call minimal.
function profileArg() {
    return profile() === 'gamebanana' ? 'gamebanana' : undefined;
}
const profileLabel = () => (profile() === 'gamebanana' ? 'GameBanana' : 'Normal');
const ffdecPath = () => opt($('ffdec-path').value);
const swfPath = () => opt($('swf-path').value);
const doInject = () => !$('pcode-only').checked;
const teamMode = () => !$('target-team').disabled && $('target-team').checked && !$('target-kind').hidden;

// ---- Install ------------------------------------------------------------------------

function updateInstallState() {
    const problem = schemeSendable();
    const summary = $('install-summary');
    const button = $('install-button');
    if (problem) {
        summary.textContent = problem;
        summary.classList.add('error');
    } else {
        summary.classList.remove('error');
        let target;
        if (teamMode()) {
            const o = $('team-slot-select').selectedOptions[0];
            target = o ? `el slot ${o.textContent}` : 'un slot de equipo';
        } else {
            const o = $('pushbyte-select').selectedOptions[0];
            target = o ? o.textContent : 'un esquema del juego';
        }
        const how = doInject() ? '' : ' (solo el pcode, sin tocar el juego)';
        summary.textContent = `«${scheme.name.trim()}» reemplazará a ${target} — perfil ${profileLabel()}${how}.`;
    }
    button.disabled = isBusy() || !!problem || (!teamMode() && !$('pushbyte-select').value) || !api || !api.connected;
}

async function install() {
    const problem = schemeSendable();
    if (problem) {
        notify('error', problem);
        return;
    }
    const xml = getXml();
    const name = scheme.name.trim();
    const inject = doInject();
    await runExclusive(inject ? 'Instalando el esquema en el juego…' : 'Generando el pcode…', async () => {
        const result = teamMode()
            ? await api.install_team_scheme(xml, name, $('team-slot-select').value, inject, ffdecPath(), swfPath(), profileArg())
            : await api.install_scheme(xml, name, Number($('pushbyte-select').value), inject, ffdecPath(), swfPath(), profileArg());
        showResult(result, inject);
    });
    await refreshInstalled();
}

async function loadOptions() {
    const [pushbytes, slots] = await Promise.all([
        api.get_pushbyte_options().catch(() => []),
        api.get_team_slot_options().catch(() => []),
    ]);
    const select = $('pushbyte-select');
    const keep = select.value || store.load('pushbyte');
    select.textContent = '';
    for (const o of pushbytes || []) select.append(el('option', { value: o.pushbyte }, `${o.pushbyte} · ${o.name}`));
    if (keep && Array.from(select.options).some((o) => o.value === String(keep))) select.value = String(keep);

    const teams = $('team-slot-select');
    teams.textContent = '';
    for (const o of slots || []) teams.append(el('option', { value: o.slot }, o.label));
    const hasTeams = (slots || []).length > 0;
    $('target-kind').hidden = !hasTeams;
    if (!hasTeams) $('target-pushbyte').checked = true;
    showTargetKind();
}

function showTargetKind() {
    $('pushbyte-field').hidden = teamMode();
    $('team-slot-field').hidden = !teamMode();
    updateInstallState();
}

// ---- Installed ----------------------------------------------------------------------

function removeButton(label, onClick) {
    return el('button', { type: 'button', class: 'small danger-ghost', 'data-game-op': true, 'aria-label': label, onclick: onClick }, 'Quitar');
}

async function refreshInstalled() {
    $('installed-profile').textContent = profileLabel();
    const list = $('installed-list');
    const teamList = $('installed-team-list');
    const p = profileArg();
    try {
        const items = await api.list_installed_schemes(p);
        list.textContent = '';
        if (!items || !items.length) list.append(el('li', { class: 'empty' }, 'Ninguno instalado en este perfil.'));
        for (const it of items || []) {
            list.append(
                el('li', {},
                   el('span', { class: 'item-main' }, it.name),
                   el('span', { class: 'item-sub' }, `en ${it.pushbyte} · ${it.old_name}`),
                   removeButton(`Quitar ${it.name}`, () => uninstall(it.name, false))));
        }
    } catch (err) {
        list.textContent = '';
        list.append(el('li', { class: 'empty error' }, err.message));
    }
    try {
        const teams = await api.list_installed_team_schemes(p);
        teamList.textContent = '';
        $('installed-team-block').hidden = !(teams && teams.length);
        for (const it of teams || []) {
            teamList.append(
                el('li', {},
                   el('span', { class: 'item-main' }, it.scheme_name),
                   el('span', { class: 'item-sub' }, `en ${it.label}`),
                   removeButton(`Quitar ${it.scheme_name} de ${it.label}`, () => uninstall(it.slot, true))));
        }
    } catch {
        $('installed-team-block').hidden = true;
    }
    syncBusyButtons(isBusy());
}

async function uninstall(id, team) {
    const inject = doInject();
    await runExclusive('Quitando el esquema…', async () => {
        const result = team
            ? await api.uninstall_team_scheme(id, inject, ffdecPath(), swfPath(), profileArg())
            : await api.uninstall_scheme(id, inject, ffdecPath(), swfPath(), profileArg());
        showResult(result, inject);
    });
    await refreshInstalled();
}

async function resetAll() {
    const ok = await confirmAction(
        'Resetear todos los colores',
        `Se quitarán todos los esquemas instalados del perfil ${profileLabel()} y el menú del juego volverá a su copia original.`,
        'Resetear');
    if (!ok) return;
    await runExclusive('Reseteando los colores…', async () => {
        showResult(await api.reset_all_schemes(ffdecPath(), swfPath(), profileArg()));
    });
    await refreshInstalled();
}

async function updateColorValues() {
    await runExclusive('Actualizando los identificadores del juego (puede tardar unos minutos)…', async () => {
        showResult(await api.update_color_values(opt($('air-path').value), ffdecPath(), swfPath(), profileArg()));
    });
    await refreshInstalled();
}

// ---- Settings -----------------------------------------------------------------------

function showGameStatus(status) {
    const text = $('game-status');
    if (status && status.path && status.source === 'saved') text.textContent = `Guardada: ${status.path}`;
    else if (status && status.path && status.source === 'auto') text.textContent = `Detectada automáticamente: ${status.path}`;
    else text.textContent = 'No encontrada. Elige la carpeta donde está instalado Brawlhalla.';
}

async function refreshGameStatus() {
    try {
        showGameStatus(await api.get_brawlhalla_status());
    } catch (err) {
        $('game-status').textContent = err.message;
    }
}

async function folderChoice(call) {
    try {
        const res = await call();
        showResult(res);
    } catch (err) {
        notify('error', err.message);
    }
    await refreshGameStatus();
}

async function refreshDevStatus() {
    try {
        const unlocked = await api.get_dev_mode_status();
        $('dev-status').textContent = unlocked
            ? 'Activado: todos los esquemas del juego están disponibles.'
            : 'Desactivado: puedes reemplazar los esquemas de Soul Fire a CMYK.';
        $('dev-form').hidden = !!unlocked;
    } catch (err) {
        $('dev-status').textContent = err.message;
    }
}

async function refreshVersion() {
    try {
        const v = await api.get_app_version();
        const version = v && v.web_version ? v.web_version : 'la incluida con el programa';
        const auto = v && v.updater_enabled ? 'activadas' : 'desactivadas';
        $('app-version').textContent = `Versión de la interfaz: ${version}. Actualizaciones automáticas ${auto}.`;
    } catch (err) {
        $('app-version').textContent = err.message;
    }
}

function describeUpdate(r) {
    const version = r && r.version ? r.version : '';
    switch (r && r.status) {
    case 'staged':
        return ['success', `Actualización ${version} descargada. Cierra y vuelve a abrir la app para aplicarla.`];
    case 'up-to-date':
        return ['success', `Ya tienes la última versión${version ? ` (${version})` : ''}.`];
    case 'disabled':
        return ['info', 'Las actualizaciones están desactivadas.'];
    case 'offline':
        return ['error', `Sin conexión: ${r.message || ''}`];
    default:
        return ['error', `No pude buscar actualizaciones: ${(r && r.message) || 'respuesta desconocida'}`];
    }
}

async function checkUpdates() {
    const button = $('check-updates');
    button.disabled = true;
    button.setAttribute('aria-busy', 'true');
    try {
        const [kind, text] = describeUpdate(await api.check_for_updates());
        notify(kind, text);
        await refreshVersion();
    } catch (err) {
        notify('error', err.message);
    } finally {
        button.disabled = false;
        button.removeAttribute('aria-busy');
    }
}

async function openFolder(call) {
    try {
        const path = await call();
        notify('info', `Carpeta abierta: ${path}`);
    } catch (err) {
        notify('error', err.message);
    }
}

// ---- Library ------------------------------------------------------------------------

let spriteEntries = [];

async function refreshSpriteTypes() {
    try {
        spriteEntries = (await api.list_custom_sprite_types()) || [];
    } catch (err) {
        spriteEntries = [];
        notify('error', err.message);
    }
    const usable = spriteEntries.filter((e) => typeof e.xml === 'string');
    const select = $('sprite-type-select');
    const keep = (sprite.entry && sprite.entry.filename) || store.load('spriteType');
    select.textContent = '';
    for (const e of usable) select.append(el('option', { value: e.filename }, e.name));
    const chosen = usable.find((e) => e.filename === keep) || usable[0] || null;
    if (chosen) select.value = chosen.filename;
    select.disabled = !usable.length;
    showSprite(chosen);
    renderSpriteList();
}

function renderSpriteList() {
    const list = $('sprite-type-list');
    list.textContent = '';
    if (!spriteEntries.length) list.append(el('li', { class: 'empty' }, 'La carpeta de sprite types está vacía.'));
    for (const e of spriteEntries) {
        const current = sprite.entry && sprite.entry.filename === e.filename;
        const li = el('li', current ? { 'aria-current': 'true' } : {}, el('span', { class: 'item-main' }, e.name),
                      el('span', { class: 'item-sub' }, e.error ? `No se puede leer: ${e.error}` : e.filename));
        if (!e.error) {
            li.append(el('button', {
                type: 'button',
                class: 'small',
                'aria-label': `Usar ${e.name} en la vista previa`,
                onclick: () => {
                    $('sprite-type-select').value = e.filename;
                    chooseSprite();
                },
            }, current ? 'En uso' : 'Usar'));
        }
        list.append(li);
    }
}

function chooseSprite() {
    const entry = spriteEntries.find((e) => e.filename === $('sprite-type-select').value) || null;
    store.save('spriteType', entry ? entry.filename : null);
    showSprite(entry);
    renderSpriteList();
}

async function addSpriteType(file) {
    const text = await file.text();
    try {
        const root = Sprite.parseSpriteSvg(text);
        if (!root.querySelector('[data-swap]')) throw new Error('El SVG no tiene ningún elemento con data-swap.');
    } catch (err) {
        notify('error', `«${file.name}»: ${err.message}`);
        return;
    }
    const name = file.name.replace(/\.(svg|xml)$/i, '');
    try {
        const res = await api.save_sprite_type_xml(text, name);
        store.save('spriteType', res.filename);
        sprite.entry = { filename: res.filename };
        notify('success', `Sprite type guardado como ${res.filename}.`);
    } catch (err) {
        notify('error', err.message);
    }
    await refreshSpriteTypes();
}

async function refreshGallery() {
    const gallery = $('prerender-gallery');
    let items = [];
    try {
        items = (await api.list_prerenders()) || [];
    } catch (err) {
        gallery.textContent = '';
        gallery.append(el('li', { class: 'empty error' }, err.message));
        return;
    }
    gallery.textContent = '';
    if (!items.length) gallery.append(el('li', { class: 'empty' }, 'Todavía no hay pre-renders.'));
    for (const it of items) {
        const src = typeof it.dataUrl === 'string' && it.dataUrl.startsWith('data:image/') ? it.dataUrl : '';
        gallery.append(
            el('li', {},
               el('figure', {},
                  el('img', { src, alt: it.filename, loading: 'lazy', decoding: 'async' }),
                  el('figcaption', {}, el('span', {}, it.filename), el('span', { class: 'item-sub' }, it.spriteType))),
               el('button', {
                   type: 'button',
                   class: 'small danger-ghost',
                   'aria-label': `Borrar ${it.filename}`,
                   onclick: () => deletePrerender(it),
               }, 'Borrar')));
    }
}

async function deletePrerender(it) {
    if (!(await confirmAction('Borrar pre-render', `Se borrará ${it.filename} (${it.spriteType}).`, 'Borrar'))) return;
    try {
        const removed = await api.delete_prerender(it.spriteType, it.filename);
        notify(removed ? 'success' : 'warning', removed ? `${it.filename} borrado.` : `${it.filename} ya no estaba.`);
    } catch (err) {
        notify('error', err.message);
    }
    await refreshGallery();
}

async function savePrerender() {
    if (!sprite.root) {
        notify('error', 'Elige un sprite type para la vista previa.');
        return;
    }
    const button = $('save-prerender');
    button.disabled = true;
    try {
        const dataUrl = await Sprite.renderPng(sprite.root);
        const base = (scheme.name.trim() || 'sprite').replace(/[\\/:*?"<>|]+/g, '_');
        const res = await api.save_prerender(dataUrl, `${base}.png`, prerenderKey());
        notify('success', `Pre-render guardado como ${res.filename} (${prerenderKey()}).`);
        await refreshGallery();
    } catch (err) {
        notify('error', err.message);
    } finally {
        button.disabled = false;
    }
}

// ---- Bulk export --------------------------------------------------------------------

function renderShapes() {
    const list = $('bulk-shapes');
    list.textContent = '';
    $('bulk-sprite').textContent = sprite.entry ? `Sprite type: ${sprite.entry.name}` : 'Elige un sprite type.';
    if (sprite.root && !sprite.groups.length) {
        list.append(el('li', { class: 'empty' }, 'Este sprite type no tiene grupos con data-character-id.'));
    }
    for (const g of sprite.groups) {
        const id = `shape-${g.id}`;
        list.append(el('li', {},
                       el('input', { type: 'checkbox', id, checked: true, 'data-character-id': g.id }),
                       el('label', { for: id }, `Shape ${g.id}${g.title ? ` · ${g.title}` : ''}`)));
    }
    syncBusyButtons(isBusy());
}

function setProgress(done, total) {
    const bar = $('bulk-progress');
    bar.max = Math.max(1, Number(total) || 0);
    bar.value = Math.min(Number(done) || 0, bar.max);
    $('bulk-progress-text').textContent = `${done}/${total} shapes`;
}

async function bulkExport() {
    const chosen = new Set(Array.from($('bulk-shapes').querySelectorAll('input:checked')).map((c) => c.getAttribute('data-character-id')));
    const groups = sprite.groups.filter((g) => chosen.has(g.id));
    if (!groups.length) {
        notify('error', 'Marca al menos una shape.');
        return;
    }
    if (scheme.invalidHex.size) {
        notify('error', 'Hay colores no válidos en el diseñador.');
        return;
    }
    const shapes = groups.map((g) => Sprite.shapeRecord(sprite.root, g));
    setProgress(0, shapes.length);
    await runExclusive('Reemplazando shapes en el SWF…', async () => {
        const res = await api.bulk_export_shapes_to_swf(shapes, ffdecPath());
        showResult(res);
        if (!res || !res.success) $('bulk-progress-text').textContent = 'Sin terminar';
    });
}

// ---- Wiring -------------------------------------------------------------------------

function syncBusyButtons(busy) {
    for (const b of document.querySelectorAll('[data-game-op]')) b.disabled = busy || !api || !api.connected;
    for (const r of document.querySelectorAll('input[name="profile"]')) r.disabled = busy;
    if (!busy && sprite.groups.length === 0) $('bulk-export').disabled = true;
    updateInstallState();
}

export function setupPanels(bridge) {
    api = bridge;
    window.updateBulkExportProgress = setProgress;
    onBusyChange(syncBusyButtons);
    onSchemeChange(() => {
        updateInstallState();
        if (sprite.groups.length !== $('bulk-shapes').querySelectorAll('input').length || sprite.entry?.filename !== $('bulk-shapes').dataset.sprite) {
            $('bulk-shapes').dataset.sprite = sprite.entry ? sprite.entry.filename : '';
            renderShapes();
        }
    });

    // Remembered choices.
    const saved = store.load('profile');
    if (saved === 'gamebanana') $('profile-gamebanana').checked = true;
    for (const [id, key] of [['ffdec-path', 'ffdecPath'], ['swf-path', 'swfPath'], ['air-path', 'airPath']]) {
        $(id).value = store.load(key, '');
        $(id).addEventListener('change', () => store.save(key, $(id).value.trim()));
    }
    if ($('ffdec-path').value || $('swf-path').value) $('paths').open = true;
    $('pcode-only').checked = store.load('pcodeOnly') === '1';

    for (const r of document.querySelectorAll('input[name="profile"]')) {
        r.addEventListener('change', () => {
            store.save('profile', profile());
            updateInstallState();
            refreshInstalled();
        });
    }
    $('pcode-only').addEventListener('change', () => {
        store.save('pcodeOnly', $('pcode-only').checked ? '1' : null);
        updateInstallState();
    });
    $('pushbyte-select').addEventListener('change', () => {
        store.save('pushbyte', $('pushbyte-select').value);
        updateInstallState();
    });
    $('team-slot-select').addEventListener('change', updateInstallState);
    $('target-pushbyte').addEventListener('change', showTargetKind);
    $('target-team').addEventListener('change', showTargetKind);
    $('install-button').addEventListener('click', install);
    $('refresh-installed').addEventListener('click', refreshInstalled);
    $('reset-all').addEventListener('click', resetAll);
    $('update-color-values').addEventListener('click', updateColorValues);
    $('open-gamebanana').addEventListener('click', () => openFolder(() => api.open_gamebanana_build_folder()));

    $('browse-game').addEventListener('click', () => folderChoice(() => api.browse_brawlhalla_folder()));
    $('set-game').addEventListener('click', () => {
        const path = $('game-path').value;
        folderChoice(() => api.set_brawlhalla_folder(path));
    });
    $('clear-game').addEventListener('click', async () => {
        try {
            showGameStatus(await api.clear_brawlhalla_folder());
            notify('info', 'Carpeta guardada olvidada.');
        } catch (err) {
            notify('error', err.message);
        }
    });
    $('dev-form').addEventListener('submit', async (e) => {
        e.preventDefault();
        try {
            const res = await api.unlock_dev_mode($('dev-code').value);
            showResult(res);
            if (res && res.success) {
                $('dev-code').value = '';
                await Promise.all([refreshDevStatus(), loadOptions(), refreshInstalled()]);
            }
        } catch (err) {
            notify('error', err.message);
        }
    });
    $('check-updates').addEventListener('click', checkUpdates);
    $('open-sprite-folder').addEventListener('click', () => openFolder(() => api.open_sprite_types_folder()));
    $('open-sprite-folder-2').addEventListener('click', () => openFolder(() => api.open_sprite_types_folder()));

    $('sprite-type-select').addEventListener('change', chooseSprite);
    $('add-sprite-type').addEventListener('click', () => $('sprite-file').click());
    $('sprite-file').addEventListener('change', async (e) => {
        const file = e.target.files && e.target.files[0];
        e.target.value = '';
        if (file) await addSpriteType(file);
    });
    $('refresh-library').addEventListener('click', () => Promise.all([refreshSpriteTypes(), refreshGallery()]));
    $('save-prerender').addEventListener('click', savePrerender);
    $('bulk-select-all').addEventListener('click', () => $('bulk-shapes').querySelectorAll('input').forEach((c) => { c.checked = true; }));
    $('bulk-select-none').addEventListener('click', () => $('bulk-shapes').querySelectorAll('input').forEach((c) => { c.checked = false; }));
    $('bulk-export').addEventListener('click', bulkExport);

    // The content sync tells the page when the library changed on disk.
    window.addEventListener('tesk-content-updated', (e) => {
        const d = (e && e.detail) || {};
        Promise.all([refreshSpriteTypes(), refreshGallery()]).then(() => {
            notify('info', `Biblioteca actualizada: ${Number(d.updated) || 0} nuevos, ${Number(d.removed) || 0} quitados.`);
        });
    });

    syncBusyButtons(false);
    if (!api.connected) {
        $('bridge-missing').hidden = false;
        return Promise.resolve();
    }
    return Promise.allSettled([
        loadOptions(),
        refreshInstalled(),
        refreshSpriteTypes(),
        refreshGallery(),
        refreshGameStatus(),
        refreshDevStatus(),
        refreshVersion(),
    ]);
}
