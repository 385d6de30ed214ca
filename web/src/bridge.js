// The page's only way to the program: the `api` object that the window registers on its
// web channel. Each operation becomes a function returning a Promise; the program answers
// with an envelope {ok, value} / {ok, error} once the operation has run to its end.

// The operations of the page's interface. The two internal ones (leading underscore) serve
// other operations inside the program and are not offered here.
export const OPERATIONS = [
    'get_app_version',
    'check_for_updates',
    'list_prerenders',
    'save_prerender',
    'delete_prerender',
    'list_custom_sprite_types',
    'save_sprite_type_xml',
    'open_sprite_types_folder',
    'get_brawlhalla_status',
    'browse_brawlhalla_folder',
    'set_brawlhalla_folder',
    'clear_brawlhalla_folder',
    'install_scheme',
    'get_old_color_names',
    'get_pushbyte_options',
    'get_dev_mode_status',
    'unlock_dev_mode',
    'get_team_slot_options',
    'install_team_scheme',
    'list_installed_schemes',
    'list_installed_team_schemes',
    'uninstall_scheme',
    'uninstall_team_scheme',
    'reset_all_schemes',
    'update_color_values',
    'open_gamebanana_build_folder',
    'bulk_export_shapes_to_swf',
];

export const NO_BRIDGE_MESSAGE = 'La página no está conectada a RavoZovification.';

function settle(envelope, resolve, reject) {
    let env = envelope;
    if (typeof env === 'string') {
        try {
            env = JSON.parse(env);
        } catch {
            reject(new Error('Respuesta ilegible del programa.'));
            return;
        }
    }
    if (env && env.ok === true) resolve(env.value === undefined ? null : env.value);
    else if (env && env.ok === false) reject(new Error(String(env.error ?? 'Error desconocido.')));
    else reject(new Error('Respuesta ilegible del programa.'));
}

function invoke(raw, name, args) {
    // Trailing undefined would arrive as null and override the program's defaults; inner
    // ones have no JSON form, so they travel as null (the program's "not given").
    const list = args.slice();
    while (list.length && list[list.length - 1] === undefined) list.pop();
    for (let i = 0; i < list.length; i++) if (list[i] === undefined) list[i] = null;
    return new Promise((resolve, reject) => {
        const fn = raw ? raw[name] : undefined;
        if (typeof fn !== 'function') {
            reject(new Error(raw ? `La operación ${name} no está disponible.` : NO_BRIDGE_MESSAGE));
            return;
        }
        try {
            fn.call(raw, ...list, (envelope) => settle(envelope, resolve, reject));
        } catch (err) {
            reject(err instanceof Error ? err : new Error(String(err)));
        }
    });
}

export function wrapApi(raw) {
    const api = { connected: !!raw };
    for (const name of OPERATIONS) api[name] = (...args) => invoke(raw, name, args);
    return api;
}

// A fake object injected by tests (or a plain-browser preview) wins over the real channel.
export function resolveRawApi(win = window) {
    if (win.__RZ_FAKE_API__) return Promise.resolve(win.__RZ_FAKE_API__);
    if (win.qt && win.qt.webChannelTransport && typeof win.QWebChannel === 'function') {
        return new Promise((resolve) => {
            // eslint-disable-next-line no-new
            new win.QWebChannel(win.qt.webChannelTransport, (channel) => resolve(channel.objects.api || null));
        });
    }
    return Promise.resolve(null);
}

export async function connectBridge(win = window) {
    return wrapApi(await resolveRawApi(win));
}
