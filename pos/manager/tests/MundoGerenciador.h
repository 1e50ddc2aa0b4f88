#pragma once
// The world of a manager test: the issue world (demo terminal, data module,
// fake authority, the shop's certificate, clock at 14/03/2025), the receipt
// templates in the program folder, company 1 of MERCADO BOM PRECO LTDA on
// terminal 1 and series 1, and helpers that store receipts and answer the
// windows the manager opens.
#include "MundoEmissao.h"
#include "UGerenciador.h"
#include "VelkTeste.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace teste {

// A receipt row stored as the issue leaves it.
struct NotaTeste {
    int numero = 0;
    int serie = 1;
    int empresa = 1;
    QDate dataVen = QDate(2025, 3, 14);
    QDateTime dataAut = QDateTime(QDate(2025, 3, 14), QTime(10, 21, 0));
    QString cancelada = QStringLiteral("N");
    int offline = 0;
    QString protocolo = QStringLiteral("131250000000001");
    QString status = QStringLiteral("Autorizada");
    int cstat = 100;
    QString nome = QStringLiteral("VENDA AO CONSUMIDOR");
    QString total = QStringLiteral("10.00");
    int cliente = 1;
    int tipoVenda = 1;
    QString corrigida = QStringLiteral("N");
    QString chave;  // empty: made from the number and series
    QByteArray xml; // ARQ_XML; empty: null
};

// A receipt of the usual sale, issued and authorised by the fake authority.
struct NotaEmitida {
    int venda = 0;
    int numero = 0;
    QString chave;
    QByteArray xml; // ARQ_XML
};

// What a window the manager opened showed: caption and text.
struct JanelaVista {
    QString titulo;
    QString texto;
};

class MundoGerenciador {
public:
    MundoGerenciador();
    // On the issue world of another world (a sale screen's): the data module
    // is one for the process.
    explicit MundoGerenciador(MundoEmissao& emissao);
    ~MundoGerenciador();

    MundoEmissao& emissao() { return m_emissao; }
    velk::teste::SefazFalsa& sefaz() { return m_emissao.sefaz(); }
    void sql(const QString& comandos) { m_emissao.sql(comandos); }
    QVariant valor(const QString& consulta) { return m_emissao.valor(consulta); }

    // Issues the usual sale (VendaPadrao) through EmiteNFCe.
    NotaEmitida Emite();
    // Stores the row; returns its COD_VEN.
    int Nota(const NotaTeste& n);
    // A 44-digit key of that number and series (emission type `tpEmis`).
    static QString Chave(int numero, int serie = 1, int tpEmis = 1);
    // Copies a stored sale (row, items, payments) under a new code with that
    // number and key; returns the new code.
    int CopiaVenda(int origem, int numero, const QString& chave);

    // The manager, shown (not modal) with FormShow run.
    std::unique_ptr<TFrmGerenciador> Abre();
    // The list's numbers, in order.
    static QList<int> Numeros(const TFrmGerenciador& f);
    // Makes the row of that number current.
    static void Seleciona(TFrmGerenciador& f, int numero);

    // Answers the next window: every message box, question, input box or
    // preview is recorded in `vistas`; a question is answered yes (or no), an
    // input box gets `entrada` (a null text cancels it); a preview is
    // photographed as `foto` and closed.
    void Responde(velk::teste::RoteiroModal& roteiro, bool sim = true,
                  const QString& entrada = QString(), const QString& foto = QString());
    QList<JanelaVista> vistas;
    QStringList textos() const;

    // test-output/screens/<nome>.png
    static void Foto(QWidget& janela, const QString& nome);
    // The text pdftotext reads from the report the last print prepared, each
    // run of blanks as one blank.
    static QString TextoDaUltimaImpressao();

private:
    void Prepara();

    std::unique_ptr<MundoEmissao> m_propria; // when the world brings its own
    MundoEmissao& m_emissao;
};

} // namespace teste
