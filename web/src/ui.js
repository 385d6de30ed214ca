// Shared page furniture: the notice line, the busy state, the confirmation dialog, tabs.
import { $ } from './dom.js';

export function notify(kind, text) {
    const box = $('notice');
    box.className = `notice ${kind}`;
    // Errors interrupt a screen reader; the rest is announced politely.
    box.setAttribute('role', kind === 'error' ? 'alert' : 'status');
    $('notice-text').textContent = text;
    box.hidden = false;
}

export function clearNotice() {
    $('notice').hidden = true;
}

// Operations that write a profile's stores or patch a SWF must not overlap, so one runs at
// a time and every button that would start another is disabled meanwhile.
let busy = false;
const busyListeners = [];

export function isBusy() {
    return busy;
}

export function onBusyChange(fn) {
    busyListeners.push(fn);
}

export async function runExclusive(label, fn) {
    if (busy) {
        notify('warning', 'Espera a que termine la operación en curso.');
        return undefined;
    }
    busy = true;
    $('busy-text').textContent = label;
    $('busy').hidden = false;
    document.body.classList.add('is-busy');
    document.body.setAttribute('aria-busy', 'true');
    busyListeners.forEach((l) => l(true));
    try {
        return await fn();
    } catch (err) {
        notify('error', err && err.message ? err.message : String(err));
        return undefined;
    } finally {
        busy = false;
        $('busy').hidden = true;
        document.body.classList.remove('is-busy');
        document.body.removeAttribute('aria-busy');
        busyListeners.forEach((l) => l(false));
    }
}

// Shows an operation result record: success, success with a warning (the scheme was
// recorded but the game file was not patched), or failure.
export function showResult(result, expectInjection = false) {
    if (!result || typeof result !== 'object') {
        notify('error', 'El programa no devolvió ningún resultado.');
        return;
    }
    const message = String(result.message ?? '');
    if (message === 'cancelled') {
        notify('info', 'Cancelado.');
    } else if (!result.success) {
        notify('error', message || 'La operación falló.');
    } else if (expectInjection && result.injected === false) {
        notify('warning', message);
    } else {
        notify('success', message || 'Listo.');
    }
}

export function confirmAction(title, text, okLabel = 'Sí, continuar') {
    const dialog = $('confirm-dialog');
    $('confirm-title').textContent = title;
    $('confirm-text').textContent = text;
    $('confirm-ok').textContent = okLabel;
    return new Promise((resolve) => {
        const done = () => {
            dialog.removeEventListener('close', done);
            resolve(dialog.returnValue === 'ok');
        };
        dialog.returnValue = '';
        dialog.addEventListener('close', done);
        dialog.showModal();
        $('confirm-cancel').focus();
    });
}

export function setupTabs(onShow) {
    const tabs = Array.from(document.querySelectorAll('[role="tab"]'));
    const select = (tab, focus) => {
        for (const t of tabs) {
            const on = t === tab;
            t.setAttribute('aria-selected', on ? 'true' : 'false');
            t.tabIndex = on ? 0 : -1;
            $(t.getAttribute('aria-controls')).hidden = !on;
        }
        if (focus) tab.focus();
        if (onShow) onShow(tab.id);
    };
    for (const tab of tabs) {
        tab.addEventListener('click', () => select(tab, false));
        tab.addEventListener('keydown', (e) => {
            const i = tabs.indexOf(tab);
            let next = null;
            if (e.key === 'ArrowRight') next = tabs[(i + 1) % tabs.length];
            else if (e.key === 'ArrowLeft') next = tabs[(i - 1 + tabs.length) % tabs.length];
            else if (e.key === 'Home') next = tabs[0];
            else if (e.key === 'End') next = tabs[tabs.length - 1];
            if (next) {
                e.preventDefault();
                select(next, true);
            }
        });
    }
}
