#pragma once
// The text libxml2's saver makes of a document in UTF-8, byte for byte,
// without its cost: the trees the writers and the signer make (elements,
// attributes, namespace declarations, plain text, no indentation) are written
// directly; anything else goes through the saver.
#include <QByteArray>
#include <libxml/tree.h>

namespace velk {

// `opcoes` are the saver's options (TSaveOption values). Raises
// EFisXmlException when the saver fails.
QByteArray SerializaDocumento(xmlDocPtr doc, int opcoes);

} // namespace velk
