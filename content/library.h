#pragma once

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <utility>

// The page's own content on disk: pre-rendered images grouped in one folder per sprite
// type under `PreRenders`, and sprite-type definitions as XML files under `SpriteTypes`,
// both in the data root. The bytes and the XML are stored and handed back exactly as the
// page gave them. Arguments are QVariants because the page may leave any of them out or
// pass null; an invalid or null value counts as empty.
namespace AppLibrary {

// `<data root>/SpriteTypes` and `<data root>/PreRenders`, created on every call.
QString get_sprite_types_dir();
QString get_prerenders_dir();

// The default sprite-type key.
inline constexpr char DEFAULT_SPRITE_TYPE[] = "color";

// The folder name a sprite-type key maps to inside `PreRenders`.
QString _type_folder_name(const QString &key);

// `PreRenders/<cleaned key>`, created.
QString _prerenders_type_dir(const QVariant &key);

// MIME type of a pre-render file name by its extension (any case); empty when the file
// is not a pre-render.
QString _prerender_mime(const QString &file_name);

// Python-style split of a file name at its last dot; leading dots never start the
// extension, so ".png" has none.
std::pair<QString, QString> _split_extension(const QString &file_name);

// Orders texts by code point (upper case before lower case).
bool _codepoint_less(const QString &a, const QString &b);

// The pre-render records ({filename, spriteType, dataUrl}) of one type, or of every type
// folder when `sprite_type` is empty. Never fails.
QVariantList list_prerenders(const QVariant &sprite_type = {});

// Stores the image of a base64 data URL under a free name in its type folder and returns
// {filename, spriteType}. Throws common::AppError "data_url invalida" for a URL of
// another form, common::AppError for bad base64 and common::FileError for a write error.
QVariantMap save_prerender(const QVariant &data_url, const QVariant &filename,
                           const QVariant &sprite_type);

// The file name a pre-render is saved under, before it is made unique.
QString _prerender_file_name(const QString &name);

// Deletes one pre-render of a type folder; true when a file went. Never fails.
bool delete_prerender(const QVariant &sprite_type, const QVariant &filename);

// The sprite types ({filename, name, xml|error}), sorted by file name. Never fails.
QVariantList list_custom_sprite_types();

// Writes (or replaces) a sprite-type file and returns {filename, path}. Throws
// common::FileError when it cannot be written.
QVariantMap save_sprite_type_xml(const QVariant &xml_text, const QVariant &name);

// The file name a sprite type is saved under.
QString _sprite_type_file_name(const QString &name);

// Opens the sprite-type folder in the file manager and returns its path. Never fails.
QString open_sprite_types_folder();

// Copy the library delivered with the program into the data root, never replacing or
// deleting anything. Never fail.
void _seed_bundled_prerenders();
void _seed_bundled_sprite_types();

} // namespace AppLibrary
