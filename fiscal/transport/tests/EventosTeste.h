#pragma once
// What the event and consultation tests share: an NFC-e of the shop signed in
// a component talking to the fake authority, and its cancellation event.
#include "NFeDocumentosTeste.h"
#include "SefazTeste.h"
#include "UFisEnvEvento.h"
#include "UFisNFe.h"
#include "UFisNFeNotasFiscais.h"
#include "URelogio.h"

#include <QFile>

namespace velk::teste {

inline const QDateTime kMomentoEventos(QDate(2024, 5, 2), QTime(9, 30, 15));
inline const QString kJustificativaCancelamento =
    QStringLiteral("Cliente desistiu <da compra> & pediu estorno");

// The shop's NFC-e, signed, loaded as the only note of the component.
inline NotaFiscal& NotaAssinada(AmbienteSefaz& a) {
    NotaFiscal& nota = a.nfe.NotasFiscais().Add();
    nota.NFe() = NFCeBase();
    nota.NFe().Ide.tpAmb = taHomologacao;
    nota.NFe().infNFeSupl = TinfNFeSupl();
    nota.Assinar();
    return nota;
}

inline QString ChaveDaNota(const NotaFiscal& nota) {
    return nota.NFe().infNFe.ID.mid(3);
}

// One cancellation event as the NFC-e manager fills it.
inline TInfEvento& EventoCancelamento(TFisNFe& nfe,
                                      const QString& justificativa = kJustificativaCancelamento) {
    nfe.EventoNFe().Evento().Clear();
    TInfEvento& evento = nfe.EventoNFe().Evento().New().InfEvento;
    evento.dhEvento = DataHoraParaDias(Agora());
    evento.tpEvento = teCancelamento;
    evento.detEvento.xJust = justificativa;
    return evento;
}

inline QByteArray LeTexto(const QString& caminho) {
    QFile f(caminho);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace velk::teste
