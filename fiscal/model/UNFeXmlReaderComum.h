#pragma once
// Lookups shared by the units of the NF-e reader.
#include "UFisConversaoGeral.h"
#include "UFisConversaoIBSCBS.h"
#include "UFisConversaoImpostos.h"
#include "UFisConversaoProduto.h"
#include "UFisNFeConversao.h"
#include "UFisXml.h"
#include "UFisXmlWriter.h"

#include <QString>

namespace velk::leitor_nfe {

// The first child of that exact name (a prefix declared in the document is
// not part of the name); none for a missing parent.
inline const TFisXmlNode* Filho(const TFisXmlNode* pai, const char* nome) {
    return pai ? pai->Childrens().Find(QString::fromLatin1(nome)) : nullptr;
}

// The first child whose name after any prefix is `nome`.
inline const TFisXmlNode* FilhoQualquerNs(const TFisXmlNode* pai, const char* nome) {
    return pai ? pai->Childrens().FindAnyNs(QString::fromLatin1(nome)) : nullptr;
}

// Every child of that exact name, in document order.
inline TFisXmlNodeArray Filhos(const TFisXmlNode* pai, const char* nome) {
    return pai ? pai->Childrens().FindAll(QString::fromLatin1(nome)) : TFisXmlNodeArray();
}

inline TFisXmlNodeArray FilhosQualquerNs(const TFisXmlNode* pai, const char* nome) {
    return pai ? pai->Childrens().FindAllAnyNs(QString::fromLatin1(nome)) : TFisXmlNodeArray();
}

// A status code (`tcInt`) or protocol number (`tcStr`) written by the tax
// authority: digits only, or the answer is refused naming the field; a 0 read
// from "abc" would pass for a real code.
inline QVariant NumeroDaResposta(const TFisXmlNode* pai, const char* nome, TFisTipoCampo tipo) {
    const TFisXmlNode* no = FilhoQualquerNs(pai, nome);
    if (no)
        ConfereCampoNumerico(no->Content(), QString::fromLatin1(nome));
    return LerConteudoTipado(no, tipo);
}

// A code read with a lenient converter: an unknown one gives the first value
// of the type's list, never an error.
template <typename T> T Leniente(T (*converte)(bool&, const QString&), const QString& codigo) {
    bool achou = false;
    return converte(achou, codigo);
}

} // namespace velk::leitor_nfe
