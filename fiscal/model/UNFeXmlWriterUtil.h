#pragma once
// Small helpers shared by the units of the NF-e writer.
#include "UCurrency.h"
#include "UFisXml.h"

#include <QString>
#include <QVariant>
#include <memory>
#include <vector>

namespace velk::nfexml {

inline const QString kNamespaceNFe = QStringLiteral("http://www.portalfiscal.inf.br/nfe");
inline const QString kInvalido = QStringLiteral("Conteúdo inválido");
inline const QString kNenhumValor = QStringLiteral("Nenhum valor informado");
inline const QString kTamanhoMaior = QStringLiteral("Tamanho maior que o máximo permitido");

// Occurrence of a typed field.
constexpr int16_t req = 1;
constexpr int16_t opt = 0;

// Only the digits 0 to 9 of a text.
inline QString Digitos(const QString& texto) {
    QString r;
    for (QChar c : texto)
        if (c >= u'0' && c <= u'9')
            r += c;
    return r;
}

inline bool Vazio(const QString& texto) {
    return texto.trimmed().isEmpty();
}

// A money or quantity value as the typed-field operation takes it.
inline QVariant Valor(Currency c) {
    return QVariant::fromValue(c);
}

inline bool Positivo(Currency c) {
    return c > Currency();
}

// Appends every element of the list, in order.
inline void AnexaTodos(TFisXmlElemento& pai, std::vector<TFisXmlElemento>&& nos) {
    for (auto& no : nos)
        pai->AppendChild(std::move(no));
}

} // namespace velk::nfexml
