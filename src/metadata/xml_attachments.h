// The attachments of metadata documents (internal to src/metadata): the Base64 codec with its line
// layout, the encoding of files, streams and pictures into an element, the reading of an attachment
// back into a value, and the private folder attachments are extracted into.
#pragma once

#include <string>
#include <string_view>

#include "ole/stream.h"
#include "ole/variant.h"
#include "xmldom/xmldom.h"

// Base64 of `bytes` in the standard alphabet with "=" padding, in lines of 76 characters each
// ended by "\r\n" but the last, which has no line end.
std::u16string EncodeBase64Lines(std::string_view bytes);
// The bytes of Base64 `text`: characters outside the alphabet and "=" are skipped, an incomplete
// last group is dropped, a group whose first or second value is "=" is skipped.
std::string DecodeBase64Text(std::u16string_view text);

// Sets the attribute `name` of `element` to the text `text`. S_OK; E_OUTOFMEMORY; the element's failure.
HRESULT SetTextAttribute(IXMLDOMElement* element, const char16_t* name, std::u16string_view text);

// Writes the attachment `value` of `kind` (1 file, 3 picture, 4 file or stream) into `element`:
// the marker, "OriginalFileName" for a file, and the Base64 text. E_INVALIDARG for a picture value
// without IPicture or a stream value without IStream; the reading or encoding failure (what was
// written before stays).
HRESULT WriteAttachment(IXMLDOMDocument* document, IXMLDOMElement* element, const VARIANT& value, LONG kind);

// The value of `node` (a text child of an element of attachment `kind`, or the childless element):
// kinds 1 and 4 the path of the file extracted into the private folder (not written when
// `namesOnly`), kind 3 a picture (VT_UNKNOWN), others an empty text.
HRESULT ReadAttachment(IXMLDOMNode* node, LONG kind, bool namesOnly, VARIANT* value);

// The folder of this process that attachments are extracted into: made once, mode 0700, under the
// temporary folder, with a separator at the end. E_FAIL when it cannot be made.
HRESULT AttachmentFolder(std::u16string* folder);

// Writes `bytes` to a new file at `path`, which must not exist (`exclusive`) or is replaced; a
// symbolic link is never followed. S_OK; S_FALSE when `exclusive` and the name is taken; E_FAIL.
HRESULT WriteAttachmentFile(const std::u16string& path, std::string_view bytes, bool exclusive);
