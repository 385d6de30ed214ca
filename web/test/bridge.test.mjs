// The bridge's calling convention, against a stand-in of the channel object.
import test from 'node:test';
import assert from 'node:assert/strict';
import { wrapApi, OPERATIONS, NO_BRIDGE_MESSAGE, resolveRawApi } from '../src/bridge.js';

function channelObject(answer) {
    const seen = [];
    const raw = {};
    for (const name of OPERATIONS) {
        raw[name] = (...args) => {
            const cb = args.pop();
            seen.push({ name, args });
            setTimeout(() => cb(answer(name, args)), 0);
        };
    }
    return { raw, seen };
}

test('every page operation is offered and the internal ones are not', () => {
    const api = wrapApi({});
    assert.equal(OPERATIONS.length, 27);
    for (const name of OPERATIONS) assert.equal(typeof api[name], 'function');
    assert.equal(api._validate_and_save_brawlhalla_path, undefined);
    assert.equal(api._update_color_values_gamebanana, undefined);
});

test('trailing undefined arguments are dropped, inner ones travel as null', async () => {
    const { raw, seen } = channelObject(() => ({ ok: true, value: 1 }));
    const api = wrapApi(raw);
    await api.install_scheme('<x/>', 'n', 32, true, undefined, undefined, undefined);
    await api.install_scheme('<x/>', 'n', 32, true, undefined, null, 'gamebanana');
    await api.list_installed_schemes(undefined);
    assert.deepEqual(seen[0].args, ['<x/>', 'n', 32, true]);
    assert.deepEqual(seen[1].args, ['<x/>', 'n', 32, true, null, null, 'gamebanana']);
    assert.deepEqual(seen[2].args, []);
});

test('envelopes resolve with the value or reject with the error text', async () => {
    const cases = [
        { envelope: { ok: true, value: { success: true } }, value: { success: true } },
        { envelope: { ok: true }, value: null },
        { envelope: JSON.stringify({ ok: true, value: [1, 2] }), value: [1, 2] },
        { envelope: { ok: false, error: 'No pude encontrar UI_MainMenu.swf' }, error: 'No pude encontrar UI_MainMenu.swf' },
        { envelope: JSON.stringify({ ok: false, error: 'boom' }), error: 'boom' },
        { envelope: 'not json', error: 'Respuesta ilegible del programa.' },
        { envelope: null, error: 'Respuesta ilegible del programa.' },
        { envelope: { success: true }, error: 'Respuesta ilegible del programa.' },
    ];
    for (const c of cases) {
        const api = wrapApi(channelObject(() => c.envelope).raw);
        if ('error' in c) await assert.rejects(api.get_app_version(), { message: c.error }, JSON.stringify(c.envelope));
        else assert.deepEqual(await api.get_app_version(), c.value);
    }
});

test('without a channel every call rejects instead of hanging', async () => {
    const api = wrapApi(null);
    assert.equal(api.connected, false);
    await assert.rejects(api.get_pushbyte_options(), { message: NO_BRIDGE_MESSAGE });
    assert.equal(await resolveRawApi({}), null);
});

test('an injected fake wins over the web channel', async () => {
    const fake = { get_app_version: () => {} };
    let channelBuilt = false;
    const win = {
        __RZ_FAKE_API__: fake,
        qt: { webChannelTransport: {} },
        QWebChannel: function QWebChannel() { channelBuilt = true; },
    };
    assert.equal(await resolveRawApi(win), fake);
    assert.equal(channelBuilt, false);
    const real = { install_scheme() {} };
    const viaChannel = await resolveRawApi({
        qt: { webChannelTransport: {} },
        QWebChannel: function QWebChannel(transport, ready) { ready({ objects: { api: real } }); },
    });
    assert.equal(viaChannel, real);
});
