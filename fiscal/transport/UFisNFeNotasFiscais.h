#pragma once
// The documents the fiscal component is working on. Each note owns its model
// with the writer and the reader bound to it, and keeps the document's XML
// texts (UTF-8 bytes headed by the UTF-8 declaration), validation messages and
// file name. The list generates, signs, validates, loads and saves its notes.
#include <QByteArray>
#include <QString>
#include <memory>
#include <vector>

class QIODevice;

namespace velk {

class TFisDFe;
class TFisNFe;
class TNFe;
class TNFeXmlWriter;
class TNFeXmlReader;
class TNotasFiscais;
class TConfiguracoesNFe;
class TDFeSSL;

class NotaFiscal {
public:
    explicit NotaFiscal(TNotasFiscais& ALista);
    ~NotaFiscal();
    NotaFiscal(const NotaFiscal&) = delete;
    NotaFiscal& operator=(const NotaFiscal&) = delete;

    TNFe& NFe() const { return *FNFe; }
    TConfiguracoesNFe& Configuracoes() const;

    // Copies the model and the texts of another note.
    void Assign(const NotaFiscal& Source);

    // Writes the model to XML; the text becomes XMLOriginal.
    QByteArray GerarXML();
    // Checks the certificate's company, signs, adds the NFC-e supplement (QR
    // code, consultation address) and saves when the settings ask.
    void Assinar();
    // Validates against the XSD schema; raises EFisNFeException on failure.
    void Validar();
    bool VerificarAssinatura();
    // Loads a document text into the model. Always true.
    bool LerXML(const QByteArray& AXML);
    // Saves XMLOriginal (generated first when empty) and keeps the name in NomeArq.
    bool GravarXML(const QString& NomeArquivo = {}, const QString& PathArquivo = {});
    bool GravarStream(QIODevice& AStream);
    QString CalcularNomeArquivoCompleto(QString NomeArquivo = {}, QString PathArquivo = {});

    void Imprimir();
    bool ImprimirPDF();
    bool ImprimirPDF(QIODevice& AStream);

    // Reading signs the note first when nothing is signed yet.
    const QByteArray& XMLAssinado();
    void SetXMLAssinado(const QByteArray& valor) { FXMLAssinado = valor; }
    const QByteArray& XMLOriginal() const { return FXMLOriginal; }
    // The text as UTF-8 with the UTF-8 declaration; XMLAssinado follows it
    // when the text is signed.
    void SetXMLOriginal(const QByteArray& valor);
    const QByteArray& XML() const { return FXMLOriginal; }
    void SetXML(const QByteArray& valor) { LerXML(valor); }

    const QString& Alertas() const { return FAlertas; }
    const QString& ErroValidacao() const { return FErroValidacao; }
    const QString& ErroValidacaoCompleto() const { return FErroValidacaoCompleto; }
    const QString& ErroRegrasdeNegocios() const { return FErroRegrasdeNegocios; }
    const QString& NomeArq() const { return FNomeArq; }
    void SetNomeArq(const QString& valor) { FNomeArq = valor; }

    // The access key of infNFe.ID without its "NFe" prefix, letters and digits
    // only (it names files).
    QString NumID() const;
    int cStat() const;
    QString Msg() const;
    bool Confirmada() const;
    bool Processada() const;
    bool Cancelada() const;

private:
    TFisNFe& Componente() const;
    QString NomeModelo() const;
    // The NFe element of the text to check, in the NF-e namespace and behind
    // the text's declaration; empty when the text has none.
    QByteArray TextoNFe() const;
    // Writes the model into the writer's tree, with the alerts and the file
    // name that follow it; the tree's text is not made.
    void EscreverXML();
    // The text of the writer's tree, as XMLOriginal holds a written document.
    QByteArray TextoEscrito() const;
    // Writes the note and signs the writer's tree; false, with the model as it
    // was, when the note must go by its text. `suplemento`: the NFC-e
    // supplement is made after signing.
    bool AssinarEscrito(TDFeSSL& ssl, bool suplemento);
    // After AssinarEscrito: the NFC-e supplement and the model's signature
    // written into the signed tree, as a second whole write would write them.
    bool SuplementoNoEscrito();

    TNotasFiscais& FLista;
    std::unique_ptr<TNFe> FNFe;
    std::unique_ptr<TNFeXmlWriter> FWriter;
    std::unique_ptr<TNFeXmlReader> FReader;
    QByteArray FXMLOriginal;
    QByteArray FXMLAssinado;
    QString FAlertas;
    QString FErroValidacao;
    QString FErroValidacaoCompleto;
    QString FErroRegrasdeNegocios;
    QString FNomeArq;
    // The text of the signed writer's tree, while that tree stands for
    // XMLAssinado: Validar then validates the tree instead of parsing the text.
    QByteArray FTextoDaArvore;
};

class TNotasFiscais {
public:
    // The owner must be a TFisNFe: "AOwner deve ser do tipo TFisNFe".
    explicit TNotasFiscais(TFisDFe* AOwner);
    ~TNotasFiscais();
    TNotasFiscais(const TNotasFiscais&) = delete;
    TNotasFiscais& operator=(const TNotasFiscais&) = delete;

    TFisNFe& FisNFe() const { return FFisNFe; }
    TConfiguracoesNFe& Configuracoes() const;

    // A new note with a pre-filled model, at the end or at Index.
    NotaFiscal& Add();
    NotaFiscal& Insert(int Index);
    NotaFiscal& Items(int Index) const;
    NotaFiscal& operator[](int Index) const { return Items(Index); }
    // Copies Value into the note at Index.
    void SetItem(int Index, const NotaFiscal& Value);
    int Count() const { return static_cast<int>(FNotas.size()); }
    void Clear() { FNotas.clear(); }
    void Delete(int Index);
    int IndexOf(const NotaFiscal& nota) const;

    void GerarNFe();
    void Assinar();
    void Validar();
    bool VerificarAssinatura(QString& Erros);

    bool LoadFromFile(const QString& CaminhoArquivo, bool AGerarNFe = false);
    bool LoadFromStream(QIODevice& AStream, bool AGerarNFe = false);
    // True when this call added at least one note.
    bool LoadFromString(const QByteArray& AXMLString, bool AGerarNFe = false);
    bool GravarXML(const QString& APathNomeArquivo = {});

    void Imprimir();
    void ImprimirCancelado();
    void ImprimirResumido();
    void ImprimirPDF();
    void ImprimirPDF(QIODevice& AStream);
    void ImprimirResumidoPDF();
    void ImprimirResumidoPDF(QIODevice& AStream);

private:
    std::unique_ptr<NotaFiscal> NovaNota();

    TFisNFe& FFisNFe;
    std::vector<std::unique_ptr<NotaFiscal>> FNotas;
};

} // namespace velk
