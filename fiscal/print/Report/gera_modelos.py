#!/usr/bin/env python3
"""Writes the five receipt templates of the program's Report folder.

The templates are JSON read by the report engine (UFisRelatorio): a page, a
default font and bands of named objects. Run it after changing a layout."""
import json
import os

PASTA = os.path.dirname(os.path.abspath(__file__))


def texto(y, t, nome=None, x=0, largura=None, altura=3.2, alinhamento="esquerda",
          negrito=False, tamanho=None, **extra):
    o = {"tipo": "texto", "x": x, "y": y, "altura": altura, "texto": t,
         "alinhamento": alinhamento}
    if nome:
        o["nome"] = nome
    if largura is not None:
        o["largura"] = largura
    if negrito:
        o["negrito"] = True
    if tamanho:
        o["tamanho"] = tamanho
    o.update(extra)
    return o


def linha(y):
    return {"tipo": "linha", "y": y, "altura": 0}


def banda(nome, objetos, **extra):
    b = {"nome": nome, "tipo": "banda", "objetos": objetos}
    b.update(extra)
    return b


def danfe(largura_papel, fonte, altura_pagina=0, colunas_largas=False):
    w = largura_papel - 4  # content width with the template's own margins
    c = lambda y, t, **k: texto(y, t, largura=w, alinhamento="centro", **k)
    if colunas_largas:
        itens_cabecalho = [
            texto(0, "Código", x=0, largura=w * 0.14, negrito=True),
            texto(0, "Descrição", x=w * 0.14, largura=w * 0.40, negrito=True),
            texto(0, "Qtde", x=w * 0.54, largura=w * 0.10, alinhamento="direita", negrito=True),
            texto(0, "UN", x=w * 0.65, largura=w * 0.06, negrito=True),
            texto(0, "Vl Unit", x=w * 0.71, largura=w * 0.14, alinhamento="direita", negrito=True),
            texto(0, "Vl Total", x=w * 0.85, largura=w * 0.15, alinhamento="direita", negrito=True),
        ]
        itens = [
            texto(0, "[DadosProdutos.CProd]", x=0, largura=w * 0.14),
            texto(0, "[DadosProdutos.DescricaoProduto]", x=w * 0.14, largura=w * 0.40),
            texto(0, "[DadosProdutos.Quantidade]", x=w * 0.54, largura=w * 0.10,
                  alinhamento="direita"),
            texto(0, "[DadosProdutos.Unidade]", x=w * 0.65, largura=w * 0.06),
            texto(0, "[DadosProdutos.ValorUnitario]", x=w * 0.71, largura=w * 0.14,
                  alinhamento="direita"),
            texto(0, "[DadosProdutos.VProd]", x=w * 0.85, largura=w * 0.15,
                  alinhamento="direita"),
        ]
    else:
        itens_cabecalho = [
            texto(0, "Código  Descrição", largura=w, negrito=True),
            texto(3.2, "Qtde UN x Vl Unit", largura=w * 0.6, negrito=True),
            texto(3.2, "Vl Total", x=w * 0.6, largura=w * 0.4, alinhamento="direita",
                  negrito=True),
        ]
        itens = [
            texto(0, "[DadosProdutos.CProd]  [DadosProdutos.DescricaoProduto]", largura=w),
            texto(3.2, "[DadosProdutos.Quantidade] [DadosProdutos.Unidade] x "
                  "[DadosProdutos.ValorUnitario]", largura=w * 0.6),
            texto(3.2, "[DadosProdutos.VProd]", x=w * 0.6, largura=w * 0.4,
                  alinhamento="direita"),
        ]
    direita = lambda y, t, **k: texto(y, t, x=w * 0.6, largura=w * 0.4, alinhamento="direita", **k)
    esquerda = lambda y, t, **k: texto(y, t, largura=w * 0.6, **k)
    qr = min(32, w * 0.6)
    return {
        "versao": 1,
        "pagina": {"largura": largura_papel, "altura": altura_pagina, "margemEsquerda": 2,
                   "margemSuperior": 2, "margemDireita": 2, "margemInferior": 2},
        "fonte": {"familia": "DejaVu Sans", "tamanho": fonte},
        "bandas": [
            banda("PageHeader1", [], visivel=False),
            banda("ReportTitle1", [
                {"tipo": "imagem", "nome": "ImgLogo", "campo": "Parametros.LogoCarregado",
                 "x": 0, "y": 0, "largura": w, "altura": 16}]),
            banda("Emitente", [
                c(0, "[Emitente.XNome]", negrito=True, tamanho=fonte + 1),
                c(3.6, "CNPJ: [Emitente.CNPJ]  IE: [Emitente.IE]"),
                c(7, "[Emitente.DADOS_ENDERECO]"),
                c(10.4, "Documento Auxiliar da Nota Fiscal de Consumidor Eletrônica",
                  negrito=True),
                linha(14)], altura=14.5),
            banda("ChildContingenciaCabecalho", [
                c(0, "[Identificacao.MensagemFiscal]", negrito=True, ocultarVazio=True)]),
            banda("MensagemFiscal", [
                c(0, "[Identificacao.MensagemFiscal]", negrito=True, ocultarVazio=True)],
                visivelSe="Identificacao.TpEmis=1"),
            banda("CabecalhoItens", itens_cabecalho + [linha(6.6 if not colunas_largas else 3.4)],
                  visivelSe="DadosProdutos.DescricaoProduto"),
            {"nome": "DetalheItens", "tipo": "dados", "tabela": "DadosProdutos", "objetos": itens},
            banda("Totais", [
                linha(0.5),
                esquerda(1, "Qtde. total de itens"),
                direita(1, "[Parametros.QtdeItens]"),
                esquerda(4.2, "Valor total R$"),
                direita(4.2, "[CalculoImposto.VProd]"),
                esquerda(7.4, "Desconto R$", visivelSe="CalculoImposto.VDesc", ocultarVazio=True),
                direita(7.4, "[CalculoImposto.VDesc]", visivelSe="CalculoImposto.VDesc",
                        ocultarVazio=True),
                esquerda(10.6, "Valor a Pagar R$", negrito=True),
                direita(10.6, "[CalculoImposto.VNF]", negrito=True),
                esquerda(13.8, "FORMA PAGAMENTO", negrito=True),
                direita(13.8, "VALOR PAGO R$", negrito=True)]),
            {"nome": "DetalhePagamentos", "tipo": "dados", "tabela": "Pagamento", "objetos": [
                esquerda(0, "[Pagamento.tPag]"),
                direita(0, "[Pagamento.vPag]")]},
            banda("Tributos", [
                linha(0.5),
                texto(1, "Informação dos Tributos Totais Incidentes (Lei Federal 12.741/2012) "
                      "R$ [CalculoImposto.VTotTrib] [CalculoImposto.VTribFonte]",
                      nome="ValorTributos", largura=w, alinhamento="centro")]),
            banda("Consulta", [
                linha(0.5),
                c(1, "Consulte pela Chave de Acesso em", negrito=True),
                c(4.2, "[Identificacao.URL]"),
                c(7.4, "[Identificacao.Chave]", negrito=True)]),
            banda("Consumidor", [
                linha(0.5),
                c(1, "[Destinatario.Consumidor]", negrito=True)]),
            banda("Identificacao", [
                linha(0.5),
                c(1, "NFC-e nº [Identificacao.NNF]  Série [Identificacao.Serie]  "
                  "[Identificacao.DEmi]", negrito=True),
                c(4.2, "[Parametros.DescricaoViaEstabelec]")]),
            banda("ChildContingenciaIdentificacao", [
                c(0, "EMITIDA EM CONTINGÊNCIA", negrito=True),
                c(3.2, "Pendente de autorização", visivelSe="!Parametros.nProt")]),
            banda("Protocolo", [
                c(0, "Protocolo de autorização: [Parametros.Contingencia_Valor]", nome="Memo25",
                  negrito=True)]),
            banda("QRCode", [
                {"tipo": "imagem", "nome": "ImgQrCode1", "x": 0, "y": 1, "largura": w,
                 "altura": qr, "pixelado": True}], altura=qr + 2),
            banda("Mensagens", [
                c(0, "[Parametros.Mensagem0]", negrito=True, ocultarVazio=True)]),
            banda("InformacoesAdicionais", [
                texto(0, "[InformacoesAdicionais.OBS]", largura=w, ocultarVazio=True),
                texto(3.2, "[InformacoesAdicionais.MensagemSEFAZ]", largura=w, html=True,
                      ocultarVazio=True, alinhamento="centro")]),
            banda("Rodape", [
                linha(0.5),
                c(1, "[Parametros.Sistema][Parametros.Usuario]", tamanho=max(fonte - 1, 5))]),
        ],
    }


# Page and font of the A4 event and voiding reports.
FOLHA_A4 = {
    "pagina": {"largura": 210, "altura": 297, "margemEsquerda": 2, "margemSuperior": 2,
               "margemDireita": 2, "margemInferior": 2},
    "fonte": {"familia": "DejaVu Sans", "tamanho": 9},
}


def titulo(texto_titulo, ambiente, negrito_ambiente):
    """Title band of the A4 reports: the title, the environment, a line."""
    w = 206
    return banda("Titulo", [
        texto(0, texto_titulo, largura=w, alinhamento="centro", negrito=True, tamanho=12,
              altura=6),
        texto(6, ambiente, largura=w, alinhamento="centro", negrito=negrito_ambiente),
        linha(10)], altura=11)


def evento():
    w = 206
    c = lambda y, t, **k: texto(y, t, largura=w, alinhamento="centro", **k)
    return {
        "versao": 1,
        **FOLHA_A4,
        "bandas": [
            titulo("[Eventos.DescricaoTipoEvento]", "[Eventos.tpAmb]", negrito_ambiente=False),
            banda("Documento", [
                texto(0, "Modelo: [Eventos.Modelo]   Série: [Eventos.Serie]   Número: "
                      "[Eventos.Numero]   Mês/Ano: [Eventos.MesAno]", largura=w),
                texto(4.5, "Chave de acesso: [Eventos.ChaveAcesso]", largura=w, negrito=True),
                linha(9)], altura=10),
            banda("DadosNFe", [
                texto(0, "Emitente: [Emitente.XNome]  CNPJ: [Emitente.CNPJ]", largura=w),
                texto(4.5, "Emissão: [Identificacao.DEmi]   Valor: [CalculoImposto.VNF]",
                      largura=w)], visivelSe="PossuiNFe"),
            banda("Evento", [
                texto(0, "Órgão: [Eventos.cOrgao]   Tipo: [Eventos.TipoEvento]   Sequência: "
                      "[Eventos.nSeqEvento]   Versão: [Eventos.versaoEvento]", largura=w),
                texto(4.5, "Data do evento: [Eventos.dhEvento]   Descrição: [Eventos.DescEvento]",
                      largura=w),
                texto(9, "Situação: [Eventos.cStat] - [Eventos.xMotivo]", largura=w),
                texto(13.5, "Protocolo: [Eventos.nProt]   Registro: [Eventos.dhRegEvento]",
                      largura=w, negrito=True),
                linha(18)], altura=19),
            banda("Justificativa", [
                texto(0, "JUSTIFICATIVA", largura=w, negrito=True),
                texto(4.5, "[Eventos.xJust]", largura=w)], visivelSe="Eventos.xJust"),
            banda("Correcao", [
                texto(0, "CORREÇÃO", largura=w, negrito=True),
                texto(4.5, "[Eventos.xCorrecao]", largura=w),
                texto(9, "[Eventos.xCondUso]", largura=w, tamanho=7)],
                visivelSe="Eventos.xCorrecao"),
        ],
    }


def inutilizacao():
    w = 206
    c = lambda y, t, **k: texto(y, t, largura=w, alinhamento="centro", **k)
    return {
        "versao": 1,
        **FOLHA_A4,
        "bandas": [
            titulo("INUTILIZAÇÃO DE NUMERAÇÃO", "[Inutilizacao.TpAmb]", negrito_ambiente=True),
            banda("Dados", [
                texto(0, "CNPJ: [Inutilizacao.CNPJ]   UF: [Inutilizacao.cUF]   Ano: "
                      "[Inutilizacao.Ano]", largura=w),
                texto(4.5, "Modelo: [Inutilizacao.Modelo]   Série: [Inutilizacao.Serie]", largura=w),
                texto(9, "Numeração: de [Inutilizacao.nNFIni] a [Inutilizacao.nNFFin]", largura=w,
                      negrito=True),
                texto(13.5, "Justificativa: [Inutilizacao.xJust]", largura=w),
                texto(18, "Situação: [Inutilizacao.cStat] - [Inutilizacao.xMotivo]", largura=w),
                texto(22.5, "Protocolo: [Inutilizacao.nProt]   Recebimento: "
                      "[Inutilizacao.dhRecbto]", largura=w, negrito=True),
                texto(27, "Id: [Inutilizacao.ID]   Versão: [Inutilizacao.versao]   Aplicativo: "
                      "[Inutilizacao.verAplic]", largura=w, tamanho=7)]),
            banda("Rodape", [linha(0.5), c(1, "[Parametros.Sistema]", tamanho=7)]),
        ],
    }


def grava(nome, modelo):
    with open(os.path.join(PASTA, nome), "w", encoding="utf-8") as f:
        json.dump(modelo, f, ensure_ascii=False, indent=1)
        f.write("\n")


grava("DANFeNFCe5_00.fr3", danfe(80, 7))
grava("DANFeNFCe48.fr3", danfe(48, 5.5))
grava("DANFeNFCea4.fr3", danfe(210, 9, altura_pagina=297, colunas_largas=True))
grava("EventosNFCe.fr3", evento())
grava("INUTILIZACAONFCE.fr3", inutilizacao())
