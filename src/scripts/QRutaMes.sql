ALTER TABLE ruta_mes 
ADD COLUMN contacures integer NOT NULL DEFAULT 0, 
ADD COLUMN npersacures integer NOT NULL DEFAULT 0;
