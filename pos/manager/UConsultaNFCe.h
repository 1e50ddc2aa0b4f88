#pragma once
// The row changes of the manager's consultations that end no sale (the
// ends are UFimVenda's), each in the caller's transaction and keyed by the
// sale and this company; and the check of the key a 562 answer carries.
#include <QByteArray>
#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <optional>

namespace ConsultaNFCe {

void TrocaChave(const QSqlDatabase& db, int codVen, const QString& chave);
void GravaXML(const QSqlDatabase& db, int codVen, const QByteArray& xml);

// The 44 characters right after the first "NF-e" of a 562 reason, trimmed,
// when they are a valid key (check digit) of this CNPJ, model 65, that series
// and number; nothing otherwise.
std::optional<QString> ChaveDoMotivo562(const QString& motivo, const QString& cnpj, int serie,
                                        int numero);

} // namespace ConsultaNFCe
