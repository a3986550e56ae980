ALTER DATABASE "Exportar" OWNER TO "Tarvo";
SET statement_timeout = 0;
SET client_encoding = 'SQL_ASCII';
SET standard_conforming_strings = off;
SET check_function_bodies = false;
SET client_min_messages = warning;
SET escape_string_warning = off;
SET search_path = public, pg_catalog;
SET default_tablespace = '';
SET default_with_oids = false;
DROP TABLE if exists ex_consumo_estado;
CREATE TABLE public.ex_consumo_estado
(
  idoficina smallint NOT NULL,
  idmesano smallint NOT NULL DEFAULT 1,
  idruta smallint NOT NULL,
  consumo integer DEFAULT 0,
  noconsumo integer DEFAULT 0,
  unalectura integer DEFAULT 0,
  total integer DEFAULT 0,
  rotos integer DEFAULT 0
);
CREATE TABLE public.ex_tipometro
(
  idtipometro smallint NOT NULL,
  modelo character varying(20),
  diametro smallint NOT NULL DEFAULT 0,
  digitosenteros smallint NOT NULL DEFAULT 0,
  mesesvidautil smallint NOT NULL DEFAULT 0,
  CONSTRAINT ex_tipometro_pkey PRIMARY KEY (idtipometro)
)
WITH (
  OIDS=FALSE
);
CREATE TABLE public.ex_contrato
(
  idoficina smallint NOT NULL,
  idruta smallint,
  consecutivo integer NOT NULL DEFAULT 0,
  contrato integer NOT NULL,
  nucleo character varying(5),
  nombre character varying(35) NOT NULL,
  direccion character varying(30) NOT NULL,
  npersonas smallint NOT NULL,
  servacu character varying(1) NOT NULL,
  servalc character varying(1) NOT NULL,
  tipofacturado character varying(1) NOT NULL DEFAULT 0,
  cerrado boolean DEFAULT false,
  servacu1 character varying(1),
  servalc1 character varying(1)
);
ALTER TABLE public.ex_contrato OWNER TO "Tarvo";
CREATE TABLE public.ex_metro
(
  idoficina smallint NOT NULL,
  idmetro integer NOT NULL,
  idmesanoini smallint NOT NULL,
  contrato integer NOT NULL,
  idtipometro smallint NOT NULL,
  numeroserie character varying(15),
  fechainst date,
  idmesanofin smallint NOT NULL DEFAULT 0,
  lecturaactual integer,
  lecturaanterior integer,
  consumo numeric NOT NULL DEFAULT 0,
  npersonasanterior smallint NOT NULL DEFAULT 0,
  importe numeric NOT NULL DEFAULT 0,
  roto boolean DEFAULT false,
  mesesroto smallint NOT NULL DEFAULT 0,
  causa character varying(30)
);
ALTER TABLE public.ex_metro OWNER TO "Tarvo";
CREATE TABLE ex_cuenta_pagoanticipado (
    idoficina smallint DEFAULT 0 NOT NULL,
    idruta smallint DEFAULT 0 NOT NULL,
    idmesano integer DEFAULT 0 NOT NULL,
    descontado numeric DEFAULT 0 NOT NULL,
    saldo numeric DEFAULT 0 NOT NULL
);
ALTER TABLE public.ex_cuenta_pagoanticipado OWNER TO "Tarvo";
CREATE TABLE ex_cuentasxcobrar (
    idoficina smallint DEFAULT 0 NOT NULL,
    idruta smallint DEFAULT 0 NOT NULL,
    idmesano integer DEFAULT 0 NOT NULL,
    total numeric DEFAULT 0 NOT NULL,
    hasta30 numeric DEFAULT 0 NOT NULL,
    hasta60 numeric DEFAULT 0 NOT NULL,
    hasta90 numeric DEFAULT 0 NOT NULL,
    hasta120 numeric DEFAULT 0 NOT NULL,
    mas120 numeric DEFAULT 0 NOT NULL,
    conttotal integer DEFAULT 0 NOT NULL,
    conthasta30 integer DEFAULT 0 NOT NULL,
    conthasta60 integer DEFAULT 0 NOT NULL,
    conthasta90 integer DEFAULT 0 NOT NULL,
    conthasta120 integer DEFAULT 0 NOT NULL,
    contmas120 integer DEFAULT 0 NOT NULL
);
ALTER TABLE public.ex_cuentasxcobrar OWNER TO "Tarvo";
CREATE TABLE ex_foliar (
    idoficina smallint DEFAULT 0 NOT NULL,
    idmesano integer DEFAULT 0 NOT NULL,
    idruta smallint DEFAULT 0 NOT NULL,
    consecutivo integer DEFAULT 0 NOT NULL,
    contrato integer DEFAULT 0 NOT NULL,
    nucleo character varying(5),
    nombre character varying(35) NOT NULL,
    direccion character varying(30) NOT NULL,
    npersonas smallint NOT NULL,
    lecturaactual integer,
    lecturaanterior integer,
    consumo numeric,
    importeacu numeric DEFAULT 0 NOT NULL,
    importealc numeric DEFAULT 0 NOT NULL,
    folio character varying(8)
);
ALTER TABLE public.ex_foliar OWNER TO "Tarvo";
CREATE TABLE ex_folios (
    idruta smallint DEFAULT 0 NOT NULL,
    folioini character varying(8),
    foliofin character varying(8),
    cantcont integer DEFAULT 0 NOT NULL,
    imptotal numeric DEFAULT 0 NOT NULL,
    cantacu integer DEFAULT 0 NOT NULL,
    importeacu numeric DEFAULT 0 NOT NULL,
    cantalc integer DEFAULT 0 NOT NULL,
    importealc numeric DEFAULT 0 NOT NULL
);
ALTER TABLE public.ex_folios OWNER TO "Tarvo";
CREATE TABLE ex_idoficinames (
    idoficina smallint NOT NULL,
    idmesano smallint NOT NULL
);
ALTER TABLE public.ex_idoficinames OWNER TO "Tarvo";
CREATE TABLE ex_oficinames (
    idoficina smallint DEFAULT 0 NOT NULL,
    idruta smallint DEFAULT 0 NOT NULL,
    idmesano integer DEFAULT 0 NOT NULL,
    cont integer DEFAULT 0 NOT NULL,
    npers integer DEFAULT 0 NOT NULL,
    contacu_nomet integer DEFAULT 0 NOT NULL,
    npersacu_nomet integer DEFAULT 0 NOT NULL,
    importeacu_nomet numeric DEFAULT 0 NOT NULL,
    contacu_nomet_par integer DEFAULT 0 NOT NULL,
    npersacu_nomet_par integer DEFAULT 0 NOT NULL,
    importeacu_nomet_par numeric DEFAULT 0 NOT NULL,
    contacu_met integer DEFAULT 0 NOT NULL,
    npersacu_met integer DEFAULT 0 NOT NULL,
    consumoacu_met numeric DEFAULT 0 NOT NULL,
    importeacu_met numeric DEFAULT 0 NOT NULL,
    contacu_met_par integer DEFAULT 0 NOT NULL,
    npersacu_met_par integer DEFAULT 0 NOT NULL,
    consumoacu_met_par numeric DEFAULT 0 NOT NULL,
    importeacu_met_par numeric DEFAULT 0 NOT NULL,
    contacu_met_roto integer DEFAULT 0 NOT NULL,
    npersacu_met_roto integer DEFAULT 0 NOT NULL,
    consumoacu_met_roto numeric DEFAULT 0 NOT NULL,
    importeacu_met_roto numeric DEFAULT 0 NOT NULL,
    contalc integer DEFAULT 0 NOT NULL,
    npersalc integer DEFAULT 0 NOT NULL,
    importealc numeric DEFAULT 0,
    contalc_par integer DEFAULT 0 NOT NULL,
    npersalc_par integer DEFAULT 0 NOT NULL,
    importealc_par numeric DEFAULT 0 NOT NULL,
    contacures integer DEFAULT 0 NOT NULL,
    npersacures integer DEFAULT 0 NOT NULL
);
ALTER TABLE public.ex_oficinames OWNER TO "Tarvo";
ALTER TABLE ONLY ex_cuenta_pagoanticipado
    ADD CONSTRAINT ex_cuenta_pagoanticipado_pkey PRIMARY KEY (idoficina, idruta, idmesano);
ALTER TABLE ONLY ex_cuentasxcobrar
    ADD CONSTRAINT ex_cuentasxcobrar_pkey PRIMARY KEY (idoficina, idruta, idmesano);
ALTER TABLE ONLY ex_foliar
    ADD CONSTRAINT ex_foliar_pkey PRIMARY KEY (idoficina, contrato);
ALTER TABLE ONLY ex_folios
    ADD CONSTRAINT ex_folios_pkey PRIMARY KEY (idruta);
ALTER TABLE ONLY ex_idoficinames
    ADD CONSTRAINT ex_idoficinames_pkey PRIMARY KEY (idoficina);
ALTER TABLE ONLY ex_oficinames
    ADD CONSTRAINT ex_oficinames_pkey PRIMARY KEY (idoficina, idruta, idmesano);
ALTER TABLE ONLY ex_cuenta_pagoanticipado
    ADD CONSTRAINT ex_cuenta_pagoanticipado_idoficina_fkey FOREIGN KEY (idoficina) REFERENCES ex_idoficinames(idoficina) ON UPDATE CASCADE ON DELETE CASCADE;
ALTER TABLE ONLY ex_cuentasxcobrar
    ADD CONSTRAINT ex_cuentasxcobrar_idoficina_fkey FOREIGN KEY (idoficina) REFERENCES ex_idoficinames(idoficina) ON UPDATE CASCADE ON DELETE CASCADE;
ALTER TABLE ONLY ex_foliar
    ADD CONSTRAINT ex_foliar_idoficina_fkey FOREIGN KEY (idoficina) REFERENCES ex_idoficinames(idoficina) ON UPDATE CASCADE ON DELETE CASCADE;
ALTER TABLE ONLY ex_oficinames
    ADD CONSTRAINT ex_oficinames_idoficina_fkey FOREIGN KEY (idoficina) REFERENCES ex_idoficinames(idoficina) ON UPDATE CASCADE ON DELETE CASCADE;
