#pragma once
// Reads one NF-e written in the TXT layout (versions 1.10 to 4.00) into a
// document model owned by the caller. The position of each value in a record
// line comes from the layout text of the file's version, so one reading
// routine serves every version.
#include "UCurrency.h"
#include "UFisConversaoGeral.h" // TFisTipoCampo

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace velk {
class TNFe;
}

namespace brindor {

class TNFeRTXT {
public:
    // The document is not owned and never cleared: give a fresh one.
    explicit TNFeRTXT(velk::TNFe* AOwner);
    virtual ~TNFeRTXT();
    TNFeRTXT(const TNFeRTXT&) = delete;
    TNFeRTXT& operator=(const TNFeRTXT&) = delete;

    // False when no file exists there (the lines stay as they were).
    // Byte-order mark UTF-8 or UTF-16, else CP1252; lines end at CR, LF or CR LF.
    bool CarregarArquivo(const QString& CaminhoArquivo);
    // False when the lines are no TXT NF-e of a known version (the document is
    // then untouched); a value that cannot be read raises velk::EFisException.
    bool LerTxt();
    // One prepared record line ("§" + line + "|") into the document.
    void LerRegistro(const QString& Registro);
    // The value of TAG in the current record: QString for tcStr and tcEsp,
    // int (qint64 for tcInt64), double days for dates and times, double for
    // the decimal kinds.
    QVariant LerCampo(velk::TFisTipoCampo Tipo, const QString& TAG);
    QString RetornarConteudoTag(const QString& TAG);
    int LocalizarPosicaoTAG(const QString& TAG, const QString& Conteudo);

    QStringList& ConteudoArquivo() { return FConteudoArquivo; }
    const QStringList& LayoutArquivoTXT() const { return FLayoutArquivoTXT; }

private:
    // Typed readers of one tag of the current record.
    QString S(const QString& tag) { return LerCampo(velk::tcStr, tag).toString(); }
    QString E(const QString& tag) { return LerCampo(velk::tcEsp, tag).toString(); }
    int I(const QString& tag) { return LerCampo(velk::tcInt, tag).toInt(); }
    double D(const QString& tag) { return LerCampo(velk::tcDat, tag).toDouble(); }
    double DH(const QString& tag) { return LerCampo(velk::tcDatHor, tag).toDouble(); }
    double H(const QString& tag) { return LerCampo(velk::tcHor, tag).toDouble(); }
    double F(velk::TFisTipoCampo tipo, const QString& tag) {
        return LerCampo(tipo, tag).toDouble();
    }
    // A decimal of the model's fixed-point fields.
    velk::Currency M(velk::TFisTipoCampo tipo, const QString& tag) {
        return velk::Currency::DeDouble(F(tipo, tag));
    }
    velk::Currency M2(const QString& tag) { return M(velk::tcDe2, tag); }
    template <typename Conversao> auto C(Conversao conversao, const QString& tag) {
        bool encontrado = false; // an unlisted code keeps what the conversion gives
        return conversao(encontrado, S(tag));
    }
    double Versao() const;
    // The layout line of the current record ("" when the version has none).
    QString LinhaDoLeiaute() const;
    // Refuses a record with more values than its layout line names.
    void ConfereQuantidadeDeCampos() const;

    void LerIdentificacao();
    void LerParticipantes();
    void LerItem();
    void LerICMS();
    void LerTributosItem();
    void LerTotais();
    void LerTransporteECobranca();
    void LerAdicionais();

    velk::TNFe* FNFe;
    QStringList FConteudoArquivo;
    QStringList FLayoutArquivoTXT;
    // Record identifier -> its line in FLayoutArquivoTXT.
    QHash<QString, qsizetype> FLinhaDoRegistro;
    // Record identifier + "|" + tag -> the tag's position in that record.
    QHash<QString, int> FPosicaoDaTag;
    QString FRegistro;
    QString FID;
};

} // namespace brindor
